/**
 * The journal's page port over the local database. Undo and redo write the
 * header fields and placed objects straight to the page records (not through
 * the store, which would record the write as a new step).
 */
import { db as defaultDb, type NotebookDatabase } from '../data/db';
import type { Page } from '../data/records';
import { shapesOf } from '../data/records';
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
export function databasePagePort(database: NotebookDatabase = defaultDb): JournalPagePort {
  return {
    async readMeta(pageId) {
      const page = await database.pages.get(pageId);
      return page ? pageMetaSnapshot(page) : undefined;
    },
    async writeMeta(pageId, snap, now) {
      // Dexie removes a property whose update value is undefined, so a flag
      // absent from the snapshot leaves the record without it.
      const changes: Partial<Page> = {
        date: snap.date,
        title: snap.title,
        tags: [...snap.tags],
        updatedAt: now,
      };
      for (const flag of FLAGS) changes[flag] = snap[flag];
      await database.pages.update(pageId, changes);
    },
    async readObjects(pageIds) {
      const pages = await database.pages.bulkGet(pageIds);
      return pages
        .filter((p): p is Page => p !== undefined)
        .map((p) => ({ pageId: p.id, images: [...p.images], shapes: [...shapesOf(p)] }));
    },
    async writeObjects(snaps, now) {
      await database.transaction('rw', database.pages, async () => {
        for (const s of snaps) {
          await database.pages.update(s.pageId, { images: [...s.images], shapes: [...s.shapes], updatedAt: now });
        }
      });
    },
  };
}
