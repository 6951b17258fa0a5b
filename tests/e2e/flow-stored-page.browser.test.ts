// Words pulled back from a page that is not on show, in the app's own
// notebook view in real Chromium over the web build, while the database is
// slow: the store is held by a transaction of the test's own, as a busy disk
// holds it, so the flow's writes and the view's reading of the pages wait.
// The words the pull takes must be the ones that follow the page, and must
// end on one page only.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { chromiumForFile, openNewNotebook, pasteText, storedPageTexts, until } from './browser-harness';
import { letters, random, sentence } from './flow-text';

const chromium = chromiumForFile();

interface Held {
  hold(): void;
  holdAfterWriteOf(pageId: string): void;
  release(): void;
  held(): boolean;
}

/**
 * Installs in the page a hold over the `pages` store: a read-write
 * transaction on a connection of its own that keeps asking until released,
 * so every later transaction on the store waits for it. It starts at once,
 * or right after the next write of one page's record has been asked for
 * (the transaction that writes it goes first; the view's reading of it comes after the hold).
 */
function installHold(page: Page): Promise<void> {
  return page.evaluate(async () => {
    const db = await new Promise<IDBDatabase>((ok, fail) => {
      const r = indexedDB.open('quillet');
      r.onsuccess = () => ok(r.result);
      r.onerror = () => fail(r.error);
    });
    let on = false;
    let after: string | null = null;
    const hold = () => {
      on = true;
      const store = db.transaction('pages', 'readwrite').objectStore('pages');
      const ask = () => {
        if (on) store.count().onsuccess = ask;
      };
      ask();
    };
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (this: IDBObjectStore, ...args: Parameters<IDBObjectStore['put']>) {
      const value = args[0] as { id?: string } | undefined;
      const request = put.apply(this, args);
      if (after !== null && this.name === 'pages' && value?.id === after) {
        after = null;
        hold();
      }
      return request;
    };
    const held: Held = {
      hold,
      holdAfterWriteOf: (pageId) => (after = pageId),
      release: () => (on = false),
      held: () => on,
    };
    (window as unknown as { __held: Held }).__held = held;
  });
}

const joined = (pages: { text: string }[]) => letters(pages.map((p) => p.text).join(' ')).replace(/\n/g, '');
const wordsOf = (text: string) => text.split(/\s+/).filter((w) => w !== '');
const pageInfo = (page: Page) => page.evaluate(() => document.querySelector('.page-info')?.textContent ?? '');
const rightText = (page: Page) =>
  page.evaluate(() => (document.querySelector('.half.right .ProseMirror') as any).editor.state.doc.textContent as string);
/** Two frames of the page: a flow step asked for in the first has run. */
const frames = (page: Page) => page.evaluate(() => new Promise<void>((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));

/** Puts the caret on page 2 (the spread's right page) at `from`, or selects `from` … `to`. */
async function selectOnPage2(page: Page, from: number, to = from): Promise<void> {
  await page.evaluate(
    ([a, b]) => {
      const { editor } = document.querySelector('.half.right .ProseMirror') as any;
      editor.commands.setTextSelection({ from: a, to: b });
      editor.view.focus();
    },
    [from, to],
  );
  await page.waitForFunction(
    ([a, b]) => {
      const dom = document.querySelector('.half.right .ProseMirror') as any;
      const { selection } = dom.editor.state;
      return document.activeElement === dom && selection.from === a && selection.to === b;
    },
    [from, to],
  );
}

/** Waits until every page is stored as `want` and the save state reads "Saved"; answers the stored text. */
async function storedOnceAtRest(page: Page, want: string): Promise<string> {
  const v = await until(
    async () => ({
      stored: joined(await storedPageTexts(page)),
      saved: await page.evaluate(() => document.querySelector('.save-state')?.textContent),
    }),
    (v) => v.stored === want && v.saved === 'Saved',
    20_000,
  );
  return v.stored;
}

/**
 * A new notebook with a long text pasted on page 1 and flowed on over
 * more than the first spread, shown again at pages 1–2 once every page is
 * stored and both pages have taken back what fits.
 */
async function notebookOverThreePages(): Promise<{ page: Page; errors: string[] }> {
  const { page, errors } = await openNewNotebook(chromium, 1400, 960, 'Long letter');
  await page.waitForFunction(() => document.querySelectorAll('.half .ProseMirror').length === 2);
  const text = sentence(random(7), 700);
  await page.click('.half.left .ProseMirror');
  await pasteText(page, text);
  expect(await storedOnceAtRest(page, letters(text))).toBe(letters(text));
  await page.click('.page-info');
  for (let info = await pageInfo(page); !info.startsWith('Page 1–2'); info = await pageInfo(page)) {
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction(
      (before) =>
        document.querySelector('.page-info')?.textContent !== before && document.querySelectorAll('.half .ProseMirror').length === 2,
      info,
    );
  }
  await page.waitForFunction(() => document.querySelectorAll('.half .editor-wrap[data-first-pull="done"]').length === 2);
  const pages = await storedPageTexts(page);
  expect(pages.length).toBeGreaterThanOrEqual(4);
  expect(wordsOf(pages[3].text).length).toBeGreaterThan(0);
  expect(await storedOnceAtRest(page, letters(text))).toBe(letters(text));
  await installHold(page);
  return { page, errors };
}

/** Three lines and more of words, pasted at the start of page 2 (with the blank that ends them). */
const INSERTED = `${sentence(random(99), 30)} `;

describe('pulling words back from a page not on show while the disk is slow', () => {
  it('takes nothing from it while words pushed there still wait to be written in front of it', async () => {
    const { page, errors } = await notebookOverThreePages();
    const before = await storedPageTexts(page);
    const page2 = wordsOf(before[1].text);

    await page.evaluate(() => (window as unknown as { __held: Held }).__held.hold());
    await selectOnPage2(page, 1);
    await pasteText(page, INSERTED);
    // Page 2 has pushed its last lines on; they wait, unwritten, for page 3.
    const pushed = (t: string) => wordsOf(t).length < wordsOf(INSERTED).length + page2.length;
    expect(pushed(await until(() => rightText(page), pushed))).toBe(true);
    // Taking the pasted words away again makes room at the foot of page 2.
    await selectOnPage2(page, 1, 1 + INSERTED.length);
    await page.keyboard.press('Backspace');
    await frames(page);
    await page.evaluate(() => (window as unknown as { __held: Held }).__held.release());

    const want = joined(before);
    expect(await storedOnceAtRest(page, want)).toBe(want);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('keeps pulled words on one page when they are pushed on again before the write that took them fails', async () => {
    const { page, errors } = await notebookOverThreePages();
    const before = await storedPageTexts(page);
    const page2 = wordsOf(before[1].text);
    const page3 = wordsOf(before[2].text);
    const notebookMarks = () =>
      page.evaluate((id) => {
        const key = Object.keys(localStorage).find((k) => k.startsWith('qv:pushWhenShown:'));
        return key ? (JSON.parse(localStorage.getItem(key)!) as string[]).includes(id) : false;
      }, before[2].id);

    // The flow writes page 3 with the lines page 2 pushes on, and the view does not read that write until the release.
    await page.evaluate((id) => (window as unknown as { __held: Held }).__held.holdAfterWriteOf(id), before[2].id);
    await selectOnPage2(page, 1);
    await pasteText(page, INSERTED);
    await until(notebookMarks, (marked) => marked);
    expect(await page.evaluate(() => (window as unknown as { __held: Held }).__held.held())).toBe(true);

    // Room at the foot of page 2: it takes back words of page 3 as the view last read it, a write that must fail.
    await selectOnPage2(page, 1, 1 + INSERTED.length);
    await page.keyboard.press('Backspace');
    // Page 2 is its own first words, then the first words of page 3.
    const pulledFromPage3 = (t: string) => {
      const w = wordsOf(t);
      let k = 0;
      while (k < w.length && k < page2.length && w[k] === page2[k]) k++;
      return k < page2.length && k < w.length && w.slice(k).every((x, i) => x === page3[i]);
    };
    expect(pulledFromPage3(await until(() => rightText(page), pulledFromPage3))).toBe(true);
    // Written at the start of page 2 again, the words push those pulled words on.
    await selectOnPage2(page, 1);
    await pasteText(page, INSERTED);
    await frames(page);
    await page.evaluate(() => (window as unknown as { __held: Held }).__held.release());

    const want = letters([before[0].text, INSERTED + before[1].text, ...before.slice(2).map((p) => p.text)].join(' ')).replace(/\n/g, '');
    expect(await storedOnceAtRest(page, want)).toBe(want);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
