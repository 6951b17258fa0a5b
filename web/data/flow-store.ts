// The text flow's own writes. Words pushed off a page or pulled back from
// one live nowhere else until they are stored, so each write here is one
// transaction that either stores all of its pages or none, and checks the
// text it replaces: a write computed from an older copy of a page never
// overwrites words stored there since.

import { db } from './db';
import { pageFieldVisible, type Page } from './records';
import { newPageRecord, withShapes } from './store';

/** A page that shows nothing a carried page of text could collide with: no text, no header rows, no shapes to wrap around. */
export function isBlankPage(page: Page): boolean {
  const text = (page.contentHTML ?? '').replace(/\s+/g, '');
  return (
    (text === '' || text === '<p></p>') &&
    (page.shapes ?? []).length === 0 &&
    !pageFieldVisible.date(page) &&
    !pageFieldVisible.title(page) &&
    !pageFieldVisible.tags(page)
  );
}

/** Where `placeCarriedPages` put the carried text that followed the whole pages. */
export interface CarriedPlacement {
  /** The page that received it in front of its own text, as now stored. */
  target: Page;
  /** The position just after the carried text on that page. */
  caretPos: number;
  /** The notebook's page count after the write. */
  count: number;
  /** Every page the carried text was written onto, with its text before and after, in page order. */
  writes: CarriedWrite[];
}

/** One page's text as a carried write found and left it. */
export interface CarriedWrite {
  pageId: string;
  before: string;
  after: string;
}

/** What is left of the page the text was pushed off, stored with the carried text. */
export interface KeptText {
  /** The page's text the push was measured on. */
  expected: string;
  /** Its text without the carried part. */
  html: string;
}

/** Puts the carried rest in front of a page's stored text; answers the new text and the position after the carried part. */
export type PrependRest = (stored: string) => { html: string; caretPos: number };

/**
 * Writes text pushed off the page `fromPageId` that fills whole pages and
 * more, in one transaction, so a failure stores none of it and nothing is
 * ever on two pages: each of `pages` goes onto the next page after it while
 * that page is blank, and onto a page inserted there once one is not (later
 * pages move up); then `prependRest` puts the rest in front of the text of
 * the page that follows them (appended when there is none). With `kept`,
 * the page the text came from is stored without it in the same transaction,
 * and nothing is written (null) when that page no longer holds the text the
 * push was measured on.
 */
export function placeCarriedPages(
  notebookId: string,
  fromPageId: string,
  fromPageNumber: number,
  pages: readonly string[],
  prependRest: PrependRest,
): Promise<CarriedPlacement>;
export function placeCarriedPages(
  notebookId: string,
  fromPageId: string,
  fromPageNumber: number,
  pages: readonly string[],
  prependRest: PrependRest,
  kept: KeptText,
): Promise<CarriedPlacement | null>;
export async function placeCarriedPages(
  notebookId: string,
  fromPageId: string,
  fromPageNumber: number,
  pages: readonly string[],
  prependRest: PrependRest,
  kept?: KeptText,
): Promise<CarriedPlacement | null> {
  return db.transaction('rw', db.pages, async () => {
    const all = await db.pages.where('notebookId').equals(notebookId).toArray();
    const byNumber = new Map(all.map((p) => [p.pageNumber, p]));
    const from = all.find((p) => p.id === fromPageId);
    if (kept && (!from || (from.contentHTML ?? '') !== kept.expected)) return null;
    const now = Date.now();
    if (kept) await db.pages.update(fromPageId, { contentHTML: kept.html, updatedAt: now });
    const writes: CarriedWrite[] = [];
    let at = (from?.pageNumber ?? fromPageNumber) + 1;
    let i = 0;
    for (; i < pages.length; i++, at++) {
      const blank = byNumber.get(at);
      if (!blank || !isBlankPage(blank)) break;
      await db.pages.update(blank.id, { contentHTML: pages[i], updatedAt: now });
      writes.push({ pageId: blank.id, before: blank.contentHTML ?? '', after: pages[i] });
    }
    const inserted = pages.length - i;
    const following = byNumber.get(at);
    // In bulk: a long paste inserts a hundred pages or more, and each request
    // awaited on its own costs a round trip to the database.
    if (following && inserted > 0) {
      const moved = all.filter((p) => p.pageNumber >= at);
      await db.pages.bulkUpdate(moved.map((p) => ({ key: p.id, changes: { pageNumber: p.pageNumber + inserted } })));
    }
    let count = all.length;
    const added: Page[] = [];
    for (; i < pages.length; i++, at++) {
      const page: Page = { ...newPageRecord(notebookId, at, count, now), contentHTML: pages[i] };
      added.push(page);
      writes.push({ pageId: page.id, before: '', after: pages[i] });
      count++;
    }
    await db.pages.bulkAdd(added);
    let target: Page;
    if (following) {
      target = { ...withShapes(following), pageNumber: at };
    } else {
      target = newPageRecord(notebookId, at, count, now);
      await db.pages.add(target);
      count++;
    }
    const { html, caretPos } = prependRest(target.contentHTML ?? '');
    await db.pages.update(target.id, { contentHTML: html, updatedAt: now });
    writes.push({ pageId: target.id, before: target.contentHTML ?? '', after: html });
    return { target: { ...target, contentHTML: html, updatedAt: now }, caretPos, count, writes };
  });
}

/**
 * Replaces a page's text only while it still holds `expected`, in one
 * transaction; false (nothing written) when it changed meanwhile or the page
 * is gone. Text pulled off a page that is not on show is written this way,
 * so a pull computed from an older copy never overwrites newer words.
 */
export async function replacePageTextIf(pageId: string, expected: string, html: string): Promise<boolean> {
  return db.transaction('rw', db.pages, async () => {
    const page = await db.pages.get(pageId);
    if (!page || (page.contentHTML ?? '') !== expected) return false;
    await db.pages.update(pageId, { contentHTML: html, updatedAt: Date.now() });
    return true;
  });
}
