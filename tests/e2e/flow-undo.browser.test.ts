// Undo across the text flow in the app's own notebook view, in real
// Chromium over the web build: a paste that flows over many pages is taken
// back from all of them at once, and a page that has left the spread keeps
// its undo steps when the page read back from its record lost a blank.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { chromiumForFile, openNewNotebook, pasteText, until } from './browser-harness';

const chromium = chromiumForFile();

/** The spread at rest: no turn, both editors mounted with their first pull run, everything saved. */
function atRest(page: Page, info?: string): Promise<unknown> {
  return page.waitForFunction(
    (want) =>
      (want === null || document.querySelector('.page-info')?.textContent === want) &&
      !document.querySelector('.flipper, .spread-stage[data-turning]') &&
      document.querySelectorAll('.half .page[data-page-id] .editor-wrap[data-first-pull]').length === 2 &&
      document.querySelector('.save-state')?.textContent === 'Saved',
    info ?? null,
    { timeout: 30_000 },
  );
}

/** Every stored page's blocks as text, by page number. */
function storedBlocks(page: Page): Promise<string[][]> {
  return page.evaluate(async () => {
    const db = await new Promise<IDBDatabase>((ok, fail) => {
      const r = indexedDB.open('quillet');
      r.onsuccess = () => ok(r.result);
      r.onerror = () => fail(r.error);
    });
    const all = await new Promise<{ pageNumber: number; contentHTML?: string }[]>((ok) => {
      const q = db.transaction('pages').objectStore('pages').getAll();
      q.onsuccess = () => ok(q.result);
    });
    db.close();
    return all
      .sort((a, b) => a.pageNumber - b.pageNumber)
      .map((p) => [...new DOMParser().parseFromString(p.contentHTML ?? '', 'text/html').body.children].map((b) => b.textContent ?? ''));
  });
}

const wordsOf = (pages: string[][]) => pages.flat().join(' ').split(/\s+/).filter(Boolean);

describe('undo across the text flow', () => {
  it('takes a paste that flowed over many pages back off every page at once, and redo puts it back once', async () => {
    const { page, errors } = await openNewNotebook(chromium, 1400, 950, 'Long paste');
    await atRest(page, 'Page 1–2 / 2');
    await page.click('.half.left .ProseMirror');
    await page.keyboard.type('Typed first.');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Typed last.');
    await page.keyboard.press('ArrowUp');
    await atRest(page);
    const typed = await storedBlocks(page);
    expect(typed[0]).toEqual(['Typed first.', '', 'Typed last.']);

    // Every word its own, so a word on two pages or out of order shows.
    const pasted = Array.from({ length: 1500 }, (_, i) => `u${i}`);
    await pasteText(page, pasted.join(' '));
    await page.waitForFunction(() => !/^Page 1–2 /.test(document.querySelector('.page-info')?.textContent ?? ''), null, {
      timeout: 30_000,
    });
    await atRest(page);
    const flowed = wordsOf(await storedBlocks(page));
    expect(flowed).toEqual(['Typed', 'first.', ...pasted, 'Typed', 'last.']);

    await page.keyboard.press('Control+z');
    const undone = await until(
      () => storedBlocks(page),
      (v) => !wordsOf(v).some((w) => /^u\d/.test(w)) && wordsOf(v).length === 4,
      30_000,
    );
    expect(wordsOf(undone)).toEqual(['Typed', 'first.', 'Typed', 'last.']);
    expect(undone[0]).toEqual(['Typed first.', '', 'Typed last.']);
    await atRest(page, 'Page 1–2 / ' + undone.length);

    await page.keyboard.press('Control+Shift+z');
    const redone = await until(
      () => storedBlocks(page),
      (v) => wordsOf(v).length === flowed.length,
      30_000,
    );
    expect(wordsOf(redone)).toEqual(flowed);
    expect(errors).toEqual([]);
  });

  it('undoes typing on a page that has left the spread though its record reads back without the final blank', async () => {
    const { page, errors } = await openNewNotebook(chromium, 1400, 950, 'Blank at the end');
    await atRest(page, 'Page 1–2 / 2');
    await page.click('.half.left .ProseMirror');
    // One paste, one undo step; the blank at its end is not kept by the stored HTML read back.
    await pasteText(page, 'Words that end in a blank ');
    await atRest(page);
    expect((await storedBlocks(page))[0]).toEqual(['Words that end in a blank ']);

    await page.click('.page-info');
    await page.keyboard.press('ArrowRight');
    await atRest(page, 'Page 3–4 / 4');
    await page.keyboard.press('Control+z');
    await atRest(page, 'Page 1–2 / 4');
    const undone = await until(
      () => storedBlocks(page),
      (v) => v[0].join('') === '',
    );
    expect(undone[0].join('')).toBe('');
    expect(errors).toEqual([]);
  });
});
