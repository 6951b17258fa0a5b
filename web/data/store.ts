// The one place that changes notebooks and pages. Title rules, change stamps
// and undo recording live here so every caller gets them the same way.
//
// Change stamps: `updatedAt` moves only for changes the file sync and the
// Drive backup must copy. Opening, trashing, bookmarking, renumbering and the
// title clean-up at start leave it alone. "Now" is read once per operation.
//
// Undo: header and object changes are reported to the undo recorder (the
// editor's journal installs itself, see undo-recorder.ts) before they are
// written, from the page as stored just then.

import { db } from './db';

export { onTableWrite } from './db';
import {
  newId,
  normalizeTitle,
  pageFieldVisible,
  titleKey,
  uniqueTitle,
  type Millis,
  type Notebook,
  type Page,
  type PageHeaderFields,
} from './records';
import { rebaseObjectChanges, type ObjectListChanges } from './object-changes';
import { collapseWhiteSpace, htmlToText, snippetAround } from './page-text';
import { queueDriveRemoval } from '../cloud/drive-flags';
import { forgetPushWhenShown, pushWhenShownMarks } from './push-when-shown';
import { undoRecorder, type PageObjectsSnapshot } from './undo-recorder';

export { htmlToText } from './page-text';
export type { ObjectListChanges } from './object-changes';

export const MERGE_TOO_FEW = 'Choose at least two notebooks to merge.';

/** One result of `searchPages`. */
export interface SearchHit {
  page: Page;
  snippet: string;
}

/** The stored notebook, or undefined. */
export function getNotebook(id: string): Promise<Notebook | undefined> {
  return db.notebooks.get(id);
}

/**
 * Remembers the left page of the spread on show without touching the change
 * stamp, so neither the folder sync nor the Drive backup writes the notebook
 * again for it.
 */
export async function setLastPage(id: string, pageNumber: number): Promise<void> {
  await db.notebooks.update(id, { lastPage: pageNumber });
}

/** Every stored notebook, the Trash included, in no set order. */
export function listAllNotebooks(): Promise<Notebook[]> {
  return db.notebooks.toArray();
}

/** Every stored notebook, the Trash included, the most recently changed first. */
export function listNotebooksByChange(): Promise<Notebook[]> {
  return db.notebooks.orderBy('updatedAt').reverse().toArray();
}

/** How many pages the notebook has, counted through the notebookId index. */
export function countPages(notebookId: string): Promise<number> {
  return db.pages.where('notebookId').equals(notebookId).count();
}

/** The stored page as it is, or undefined. */
export function getPage(id: string): Promise<Page | undefined> {
  return db.pages.get(id);
}

/** Any notebook fields; a field given as undefined is removed from the record. */
export type NotebookChanges = Partial<Omit<Notebook, 'id'>>;
/** Any page fields but the id. */
export type PageChanges = Partial<Omit<Page, 'id'>>;

function withoutId<T extends object>(changes: T): T {
  if (!('id' in changes)) return changes;
  const copy = { ...changes } as Record<string, unknown>;
  delete copy.id;
  return copy as T;
}

/** The page with its shapes list filled in. */
export function withShapes(page: Page): Page {
  return page.shapes ? page : { ...page, shapes: [] };
}

function todayUtc(now: Millis): string {
  return new Date(now).toISOString().slice(0, 10);
}

// ---------------------------------------------------------------- titles

function takenTitles(notebooks: readonly Notebook[], leaveOut?: string): Set<string> {
  const taken = new Set<string>();
  for (const n of notebooks) if (n.id !== leaveOut) taken.add(titleKey(String(n.title ?? '')));
  return taken;
}

/** The title made unique among all notebooks (the Trash included) but `leaveOut`. */
export async function uniqueNotebookTitle(title: string, leaveOut?: string): Promise<string> {
  const all = await db.notebooks.toArray();
  return uniqueTitle(title, takenTitles(all, leaveOut));
}

let dedupeRun: Promise<void> | null = null;

async function dedupePass(): Promise<void> {
  const all = await db.notebooks.toArray();
  // toArray gives id order; a stable sort keeps it for equal times.
  all.sort((a, b) => a.createdAt - b.createdAt);
  const taken = new Set<string>();
  for (const n of all) {
    const t = uniqueTitle(String(n.title ?? ''), taken);
    if (t !== String(n.title ?? '').trim()) await db.notebooks.update(n.id, { title: t });
    taken.add(t.toLowerCase());
  }
}

/**
 * Makes every notebook title normalised and unique, the oldest holder of a
 * title keeping it. A call while a pass is running joins that pass, so two
 * callers at start never rename the same notebooks twice.
 */
export function dedupeNotebookTitles(): Promise<void> {
  if (!dedupeRun) {
    dedupeRun = dedupePass().finally(() => {
      dedupeRun = null;
    });
  }
  return dedupeRun;
}

/** "Notebook #n" with the smallest n from 1 that no notebook's trimmed title uses. */
export async function nextDefaultNotebookTitle(): Promise<string> {
  const used = new Set<number>();
  for (const n of await db.notebooks.toArray()) {
    const m = /^Notebook #([0-9]+)$/.exec(String(n.title ?? '').trim());
    if (m) used.add(Number(m[1]));
  }
  let i = 1;
  while (used.has(i)) i++;
  return `Notebook #${i}`;
}

// ---------------------------------------------------------------- notebooks

/** Adds a notebook with a unique title and its first page; resolves to the notebook as written. */
export async function createNotebook(title: string, owner: string, startDate: string, theme: string): Promise<Notebook> {
  const now = Date.now();
  const notebook: Notebook = {
    id: newId(),
    title: await uniqueNotebookTitle(title),
    owner,
    startDate,
    theme,
    createdAt: now,
    updatedAt: now,
  };
  await db.notebooks.add(notebook);
  await insertPageAt(notebook.id, 1, now);
  return notebook;
}

/** Writes the changes and a new `updatedAt`; a blank title keeps the current one. */
export async function updateNotebook(id: string, changes: NotebookChanges): Promise<void> {
  const now = Date.now();
  const next: NotebookChanges = { ...withoutId(changes) };
  if ('title' in changes) {
    let title = typeof changes.title === 'string' ? changes.title : '';
    if (normalizeTitle(title) === '') title = (await db.notebooks.get(id))?.title ?? '';
    next.title = await uniqueNotebookTitle(title, id);
  }
  next.updatedAt = now;
  await db.notebooks.update(id, next);
}

/** Moves `lastOpenedAt` to `prevOpenedAt` and stamps a new opening. */
export async function markNotebookOpened(id: string): Promise<void> {
  const now = Date.now();
  await db.notebooks
    .where('id')
    .equals(id)
    .modify((n) => {
      if (n.lastOpenedAt === undefined) delete n.prevOpenedAt;
      else n.prevOpenedAt = n.lastOpenedAt;
      n.lastOpenedAt = now;
    });
}

/** Moves a notebook to the Trash. */
export async function trashNotebook(id: string): Promise<void> {
  await db.notebooks.update(id, { deletedAt: Date.now() });
}

/** Takes a notebook out of the Trash, renaming it when its title was taken meanwhile. */
export async function restoreNotebook(id: string): Promise<void> {
  const now = Date.now();
  const notebook = await db.notebooks.get(id);
  if (!notebook) return;
  const title = await uniqueNotebookTitle(String(notebook.title ?? ''), id);
  await db.notebooks
    .where('id')
    .equals(id)
    .modify((n) => {
      delete n.deletedAt;
      if (title !== '') n.title = title;
      n.updatedAt = now;
    });
}

/**
 * Deletes every notebook in the Trash for good, one after another; the first failure ends it.
 * A notebook taken out of the Trash meanwhile (its row can still be restored while this runs) is kept.
 */
export async function emptyTrash(): Promise<void> {
  const trashed = (await db.notebooks.toArray()).filter(isTrashed);
  for (const n of trashed) await deleteForever(n.id, isTrashed);
}

/** Queues the Drive copy for removal (when chosen), then deletes the notebook and its pages at once, and its pages' marks. */
export async function deleteNotebookForever(id: string): Promise<void> {
  await deleteForever(id, () => true);
}

function isTrashed(n: Notebook): boolean {
  return n.deletedAt !== undefined && n.deletedAt !== null;
}

/** Deletes the notebook `id` for good if, read in the deleting transaction, it is there and `still(it)` holds. */
async function deleteForever(id: string, still: (n: Notebook) => boolean): Promise<void> {
  const deleted = await db.transaction('rw', db.notebooks, db.pages, async () => {
    const n = await db.notebooks.get(id);
    if (n && !still(n)) return false;
    queueDriveRemoval(id);
    await db.pages.where('notebookId').equals(id).delete();
    await db.notebooks.delete(id);
    return true;
  });
  if (deleted) forgetPushWhenShown(id);
}

/** Adds a notebook and its pages at once (a restored backup); nothing is added if either fails. */
export async function addNotebookWithPages(notebook: Notebook, pages: readonly Page[]): Promise<void> {
  await db.transaction('rw', db.notebooks, db.pages, async () => {
    await db.notebooks.add(notebook);
    await db.pages.bulkAdd([...pages]);
  });
}

// ---------------------------------------------------------------- pages

/** The notebook's pages by page number, each with its shapes list filled in. */
export async function listPages(notebookId: string): Promise<Page[]> {
  const pages = await db.pages.where('notebookId').equals(notebookId).toArray();
  pages.sort((a, b) => a.pageNumber - b.pageNumber);
  return pages.map(withShapes);
}

/** A new empty page record numbered `at` in a notebook that has `count` pages so far. */
export function newPageRecord(notebookId: string, at: number, count: number, now: Millis): Page {
  const first = at === 1;
  return {
    id: newId(),
    notebookId,
    pageNumber: at,
    title: '',
    date: first && count === 0 ? todayUtc(now) : '',
    contentHTML: '',
    images: [],
    shapes: [],
    ink: null,
    tags: [],
    bookmarked: false,
    showDate: first,
    showTitle: first,
    showTags: first,
    createdAt: now,
    updatedAt: now,
  };
}

async function insertPageAt(notebookId: string, position: number | undefined, now: Millis): Promise<Page> {
  // The count is read inside the writing transaction: the flow, a turn past
  // the end and the even page count may each append at the same moment, and
  // each must get a page number of its own.
  return db.transaction('rw', db.pages, async () => {
    const pages = await db.pages.where('notebookId').equals(notebookId).toArray();
    const at = position ?? pages.length + 1;
    const page = newPageRecord(notebookId, at, pages.length, now);
    for (const p of pages) {
      if (p.pageNumber >= at) await db.pages.update(p.id, { pageNumber: p.pageNumber + 1 });
    }
    await db.pages.add(page);
    return page;
  });
}

/**
 * Adds an empty page at `position` (from 1; default after the last page),
 * moving later pages up by one. Insertions made at the same time are done
 * one after the other.
 */
export function insertPage(notebookId: string, position?: number): Promise<Page> {
  return insertPageAt(notebookId, position, Date.now());
}

/** Writes the changes and a new page `updatedAt`. */
export async function updatePage(pageId: string, changes: PageChanges): Promise<void> {
  await db.pages.update(pageId, { ...withoutId(changes), updatedAt: Date.now() });
}

/** Sets the bookmark ribbon without touching the change stamp. */
export async function setPageBookmarked(pageId: string, flag: boolean): Promise<void> {
  await db.pages.update(pageId, { bookmarked: flag });
}

/** The notebook's pages that hold the query in their title, text or tags, in page order. */
export async function searchPages(notebookId: string, query: string): Promise<SearchHit[]> {
  const q = query.trim().toLowerCase();
  if (q === '') return [];
  const hits: SearchHit[] = [];
  for (const page of await listPages(notebookId)) {
    const text = collapseWhiteSpace(htmlToText(page.contentHTML ?? ''));
    const haystack = `${page.title ?? ''} ${text} ${(page.tags ?? []).join(' ')}`;
    const snippet = snippetAround(haystack, q);
    if (snippet !== null) hits.push({ page, snippet });
  }
  return hits;
}

// ---------------------------------------------------------------- placed objects

export interface PageObjectsEntry {
  page: Pick<Page, 'id'>;
  changes: ObjectListChanges;
}

/**
 * One undo step over the objects of several pages: snapshots every stored
 * page first, records the step, then writes all pages, in one transaction so
 * a failed write leaves every page as it was.
 */
export async function updateObjectsOfPages(entries: readonly PageObjectsEntry[]): Promise<void> {
  await db.transaction('rw', db.pages, async () => {
    const before: PageObjectsSnapshot[] = [];
    for (const { page } of entries) {
      const fresh = await db.pages.get(page.id);
      if (fresh) before.push({ pageId: fresh.id, images: fresh.images ?? [], shapes: fresh.shapes ?? [] });
    }
    if (before.length > 0) undoRecorder()?.recordObjectsChange({ before });
    const now = Date.now();
    for (const e of entries) await db.pages.update(e.page.id, { ...withoutId(e.changes), updatedAt: now });
  });
}

const pendingObjectUpdates = new Map<string, Promise<void>>();

/**
 * Runs one objects update of a page after the page's previous one settled,
 * computing the changes with `fn` from the page as stored then. Settles when
 * this update is written and carries its failure.
 */
export function queuePageObjectsUpdate(pageId: string, fn: (page: Page) => ObjectListChanges): Promise<void> {
  return queueObjectsOfPagesUpdate([pageId], ([page]) => [fn(page)]);
}

/**
 * One objects update over several pages, as one undo step: it waits for the
 * pending update of every page, reads them all fresh, and writes the
 * changes `fn` computes from those copies (one entry per page, in order).
 * Nothing happens when a page is missing or `fn` answers null. Later
 * updates of any of the pages wait for this one.
 */
export function queueObjectsOfPagesUpdate(pageIds: readonly string[], fn: (pages: Page[]) => ObjectListChanges[] | null): Promise<void> {
  const previous = pageIds.map((id) => pendingObjectUpdates.get(id));
  const run = (async () => {
    for (const p of previous) if (p) await p.then(ignore, ignore);
    const pages: Page[] = [];
    for (const id of pageIds) {
      const stored = await db.pages.get(id);
      if (!stored) return;
      pages.push(withShapes(stored));
    }
    const changes = fn(pages);
    if (!changes) return;
    await updateObjectsOfPages(pages.map((page, i) => ({ page, changes: changes[i] ?? {} })));
  })();
  for (const id of pageIds) pendingObjectUpdates.set(id, run);
  const drop = () => {
    for (const id of pageIds) if (pendingObjectUpdates.get(id) === run) pendingObjectUpdates.delete(id);
  };
  run.then(drop, drop);
  return run;
}

function ignore(): void {}

/**
 * Writes new object lists built from the caller's copy of `page`. It goes
 * through the page's queue and re-applies the change to the stored lists, so
 * two quick inserts from the same copy both stay.
 */
export function updatePageObjects(page: Pick<Page, 'id' | 'images' | 'shapes'>, changes: ObjectListChanges): Promise<void> {
  return queuePageObjectsUpdate(page.id, (fresh) => rebaseObjectChanges(page, changes, fresh));
}

/**
 * Records a header step (merged with the previous one when `coalesce`), then
 * writes the header fields.
 */
export async function updatePageMeta(pageId: string, changes: Partial<PageHeaderFields>, coalesce = false): Promise<void> {
  const page = await db.pages.get(pageId);
  if (page) {
    const keys = Object.keys(changes).sort().join(',');
    undoRecorder()?.recordMetaChange(page, keys, coalesce);
  }
  await updatePage(pageId, changes);
}

// ---------------------------------------------------------------- merge and stamps

function mergedOwner(notebooks: readonly Notebook[]): string {
  const owners = new Set<string>();
  for (const n of notebooks) {
    const o = String(n.owner ?? '').trim();
    if (o !== '') owners.add(o);
  }
  return owners.size === 1 ? [...owners][0] : '';
}

function mergedStartDate(notebooks: readonly Notebook[]): string {
  const dates = notebooks.map((n) => n.startDate).filter((d): d is string => typeof d === 'string' && d !== '');
  if (dates.length === 0) return notebooks[0].startDate;
  return dates.reduce((a, b) => (b < a ? b : a));
}

/**
 * A new notebook holding the pages of `ids` in the given order; the sources
 * stay as they are. Fails with MERGE_TOO_FEW when fewer than two exist.
 */
export async function mergeNotebooks(ids: readonly string[], title: string): Promise<Notebook> {
  const now = Date.now();
  const kept: Notebook[] = [];
  for (const id of ids) {
    const n = await db.notebooks.get(id);
    if (n) kept.push(n);
  }
  if (kept.length < 2) throw new Error(MERGE_TOO_FEW);
  const first = kept[0];
  const notebook: Notebook = {
    id: newId(),
    title: await uniqueNotebookTitle(title),
    owner: mergedOwner(kept),
    startDate: mergedStartDate(kept),
    theme: first.theme,
    createdAt: now,
    updatedAt: now,
  };
  if (first.lineSpacing !== undefined) notebook.lineSpacing = first.lineSpacing;
  if (first.marginInset !== undefined) notebook.marginInset = first.marginInset;
  if (first.showRuledLines !== undefined) notebook.showRuledLines = first.showRuledLines;

  const pages: Page[] = [];
  // A source page that holds more than it shows (the flow wrote to it off the
  // spread) gives its copy the same mark, or the copy would keep its last
  // lines below its bottom edge, in the merged notebook and in its prints.
  const marked: string[] = [];
  for (const source of kept) {
    const marks = pushWhenShownMarks(source.id);
    for (const p of await listPages(source.id)) {
      const id = newId();
      if (marks.has(p.id)) marked.push(id);
      pages.push({
        ...p,
        id,
        notebookId: notebook.id,
        pageNumber: pages.length + 1,
        images: (p.images ?? []).map((o) => ({ ...o, id: newId() })),
        shapes: (p.shapes ?? []).map((o) => ({ ...o, id: newId() })),
        showDate: pageFieldVisible.date(p),
        showTitle: pageFieldVisible.title(p),
        showTags: pageFieldVisible.tags(p),
        createdAt: now,
        updatedAt: now,
      });
    }
  }
  await db.transaction('rw', db.notebooks, db.pages, async () => {
    await db.notebooks.add(notebook);
    await db.pages.bulkAdd(pages);
  });
  const marks = pushWhenShownMarks(notebook.id);
  for (const id of marked) marks.add(id);
  return notebook;
}

/** Pages read per bulk read of `latestPageChanges`: few reads, and never every page in memory at once. */
const PAGE_CHANGE_CHUNK = 500;

/**
 * The greatest `updatedAt` of the pages of every notebook that has pages
 * (ms), by notebook id. One read-only transaction of a few bulk reads in
 * key order: asking per notebook costs a query each, which is most of a
 * pass over a large library.
 */
export async function latestPageChanges(chunkSize = PAGE_CHANGE_CHUNK): Promise<Map<string, Millis>> {
  const latest = new Map<string, Millis>();
  await db.transaction('r', db.pages, async () => {
    let after: string | null = null;
    for (;;) {
      const keys = after === null ? db.pages.orderBy(':id') : db.pages.where(':id').above(after);
      const chunk: Page[] = await keys.limit(chunkSize).toArray();
      for (const p of chunk) {
        const seen = latest.get(p.notebookId);
        if (seen === undefined || p.updatedAt > seen) latest.set(p.notebookId, p.updatedAt);
      }
      if (chunk.length < chunkSize) return;
      after = chunk[chunk.length - 1].id;
    }
  });
  return latest;
}

/** The greatest of `since` and the `updatedAt` of the notebook's pages (ms). */
export async function latestChangeOf(notebookId: string, since: Millis): Promise<Millis> {
  let latest = since;
  await db.pages
    .where('notebookId')
    .equals(notebookId)
    .each((p) => {
      if (p.updatedAt > latest) latest = p.updatedAt;
    });
  return latest;
}
