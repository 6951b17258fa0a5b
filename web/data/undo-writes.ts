// The page reads and writes of undo and redo. They go straight to the page
// records, not through the store's recorded writes, which would note each
// one as a new step.

import { db as defaultDb, type NotebookDatabase } from './db';
import { shapesOf, type Page, type PageHeaderFields } from './records';
import type { PageObjectsSnapshot } from './undo-recorder';

const FLAGS = ['showDate', 'showTitle', 'showTags'] as const;

export interface UndoWrites {
  /** The page as stored, or undefined when it is gone. */
  readPage(pageId: string): Promise<Page | undefined>;
  /** Sets the six header fields; a flag absent from `fields` is removed from the record. */
  writeHeader(pageId: string, fields: PageHeaderFields, now: number): Promise<void>;
  /** The objects of those pages that still exist. */
  readObjects(pageIds: readonly string[]): Promise<PageObjectsSnapshot[]>;
  /** Writes every snapshot's objects in one transaction. */
  writeObjects(snaps: readonly PageObjectsSnapshot[], now: number): Promise<void>;
  /** Stores `html` as the page's text only while `accepts` holds of its stored text, in one transaction. */
  replaceTextIf(pageId: string, accepts: (stored: string) => boolean, html: string, now: number): Promise<boolean>;
}

/** Undo's page access against `database` (the app's own by default). */
export function undoWrites(database: NotebookDatabase = defaultDb): UndoWrites {
  return {
    readPage: (pageId) => database.pages.get(pageId),
    async writeHeader(pageId, fields, now) {
      // Dexie removes a property whose update value is undefined, so a flag
      // absent from the snapshot leaves the record without it.
      const changes: Partial<Page> = { date: fields.date, title: fields.title, tags: [...fields.tags], updatedAt: now };
      for (const flag of FLAGS) changes[flag] = fields[flag];
      await database.pages.update(pageId, changes);
    },
    async readObjects(pageIds) {
      const pages = await database.pages.bulkGet([...pageIds]);
      return pages
        .filter((p): p is Page => p !== undefined)
        .map((p) => ({ pageId: p.id, images: [...p.images], shapes: [...shapesOf(p)] }));
    },
    replaceTextIf(pageId, accepts, html, now) {
      return database.transaction('rw', database.pages, async () => {
        const page = await database.pages.get(pageId);
        if (!page || !accepts(page.contentHTML ?? '')) return false;
        await database.pages.update(pageId, { contentHTML: html, updatedAt: now });
        return true;
      });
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
