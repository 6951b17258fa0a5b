/**
 * The journal's page port over the local database, through the data layer's
 * unrecorded undo writes.
 */
import type { NotebookDatabase } from '../data/db';
import type { Page } from '../data/records';
import { undoWrites } from '../data/undo-writes';
import type { JournalPagePort } from './journal-core';
import type { PageMeta } from './journal-types';

const FLAGS = ['showDate', 'showTitle', 'showTags'] as const;

/** A copy of the page's header fields; a visibility flag the page lacks stays absent. */
export function pageMetaSnapshot(page: Pick<Page, 'date' | 'title' | 'tags' | 'showDate' | 'showTitle' | 'showTags'>): PageMeta {
  const snap: PageMeta = { date: page.date, title: page.title, tags: [...page.tags] };
  for (const flag of FLAGS) {
    if (page[flag] !== undefined) snap[flag] = page[flag];
  }
  return snap;
}

/** Page reads and writes for the journal, against `database`. */
export function databasePagePort(database?: NotebookDatabase): JournalPagePort {
  const records = undoWrites(database);
  return {
    async readMeta(pageId) {
      const page = await records.readPage(pageId);
      return page ? pageMetaSnapshot(page) : undefined;
    },
    writeMeta: (pageId, snap, now) => records.writeHeader(pageId, snap, now),
    async readText(pageId) {
      const page = await records.readPage(pageId);
      return page ? (page.contentHTML ?? '') : undefined;
    },
    readObjects: (pageIds) => records.readObjects(pageIds),
    writeObjects: (snaps, now) => records.writeObjects(snaps, now),
    replaceTextIf: (pageId, accepts, html, now) => records.replaceTextIf(pageId, accepts, html, now),
  };
}
