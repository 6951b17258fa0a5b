// Print and PDF of a notebook whose words were pushed on past the spread
// being written on, in real Chromium over the web build: the page after the
// spread holds them until it is shown, and a print or a PDF made before
// that still draws every word, each page within its bottom edge.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { chromiumForFile, storedPageTexts, until } from './browser-harness';
import { letters, sentence, random } from './flow-text';

const chromium = chromiumForFile();

/** Each sheet of the print root: its text, and how far its text passes the writing area's bottom limit (px). */
interface Sheet {
  text: string;
  over: number;
}

/** The print root's sheets as drawn now; installed in the page so the print hook can call it. */
function readSheets(): Sheet[] {
  return [...document.querySelectorAll<HTMLElement>('.print-root .print-sheet')].map((sheet) => {
    const page = sheet.querySelector<HTMLElement>('.page')!;
    const unit = parseFloat(page.style.getPropertyValue('--line-unit')) || 32;
    const wrap = sheet.querySelector('.editor-wrap')!.getBoundingClientRect();
    const text = sheet.querySelector<HTMLElement>('.ProseMirror')!;
    const last = text.lastElementChild ?? text;
    return { text: text.textContent ?? '', over: last.getBoundingClientRect().bottom - (wrap.bottom + 0.25 * unit) };
  });
}

/** The stored text of every page of the only notebook, in page order, without white space. */
async function storedLetters(page: Page): Promise<string> {
  return (await storedPageTexts(page))
    .map((p) => p.text)
    .join('')
    .replace(/\s+/g, '');
}

const pageInfo = (page: Page) => page.evaluate(() => document.querySelector('.page-info')?.textContent ?? '');

/**
 * A new notebook with a long text pasted on page 1 and flowed on, then
 * words typed at the start of page 1, which push words from page 2 onto
 * page 3 without turning there. Answers the text the notebook holds.
 */
async function notebookWithWordsPastTheSpread(): Promise<{ page: Page; expected: string; errors: string[] }> {
  const context = await chromium.browser().newContext({ viewport: { width: 1400, height: 960 }, acceptDownloads: true });
  await context.addInitScript(() => {
    // Turns without their animation, so the test waits on the spread and not on a clock.
    localStorage.setItem('reduceMotion', '1');
    // The sheets as they were when the print began, for the test to read after.
    window.print = () => {
      (window as any).__printed = (window as any).__readSheets();
    };
  });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(chromium.url());
  await page.evaluate(`window.__readSheets = ${readSheets.toString()}`);
  await page.click('.mini-cover.new');
  await page.fill('.modal input', 'Long letter');
  await page.press('.modal input', 'Enter');
  await page.click('.cover-open');
  await page.waitForFunction(() => document.querySelectorAll('.half .ProseMirror').length === 2);

  const pasted = sentence(random(31), 800);
  await page.click('.half.left .ProseMirror');
  await page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    document.activeElement!.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, pasted);
  const restful = async (text: string) => {
    const want = letters(text).replace(/\n/g, '');
    await until(
      async () => ({
        stored: await storedLetters(page),
        saved: await page.evaluate(() => document.querySelector('.save-state')?.textContent),
      }),
      (v) => v.stored === want && v.saved === 'Saved',
      60_000,
    );
    expect(await storedLetters(page)).toBe(want);
  };
  await restful(pasted);

  await page.click('.page-info');
  for (let info = await pageInfo(page); !info.startsWith('Page 1–2'); info = await pageInfo(page)) {
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction(
      (before) =>
        document.querySelector('.page-info')?.textContent !== before && document.querySelectorAll('.half .ProseMirror').length === 2,
      info,
    );
  }
  expect(await pageInfo(page)).toMatch(/^Page 1–2/);
  // The caret set through the editor: a click's own caret may be read after it and win.
  await page.evaluate(() => {
    const { editor } = document.querySelector('.half.left .ProseMirror') as any;
    editor.commands.setTextSelection(1);
    editor.view.focus();
  });
  await page.waitForFunction(() => {
    const dom = document.querySelector('.half.left .ProseMirror') as any;
    return document.activeElement === dom && dom.editor.state.selection.from === 1;
  });
  const typed = 'these words stay where they are typed and nothing turns away ';
  await page.keyboard.type(typed);
  await restful(typed + pasted);
  expect(await pageInfo(page)).toMatch(/^Page 1–2/);
  return { page, expected: letters(typed + pasted).replace(/\n/g, ''), errors };
}

/** The sheets drawn from the pages as stored: the page after the spread holds more than fits. */
async function expectCutOffBeforeTheAction(page: Page): Promise<void> {
  const sheets = await page.evaluate(() => (window as any).__readSheets() as Sheet[]);
  expect(Math.max(...sheets.map((s) => s.over)), 'a page holds more than fits').toBeGreaterThan(0.5);
}

function expectEveryWordWithinItsPage(sheets: Sheet[], expected: string): void {
  expect(sheets.length).toBeGreaterThan(2);
  for (const [i, sheet] of sheets.entries()) expect(sheet.over, `page ${i + 1} passes its bottom edge by`).toBeLessThanOrEqual(0.5);
  expect(
    sheets
      .map((s) => s.text)
      .join('')
      .replace(/\s+/g, ''),
  ).toBe(expected);
}

describe('print and PDF of words pushed past the spread', () => {
  it('prints every word in order, no page cut off at its bottom', async () => {
    const { page, expected, errors } = await notebookWithWordsPastTheSpread();
    await page.getByRole('button', { name: 'Print / PDF' }).click();
    await page.getByLabel(/Entire notebook/).check();
    await expectCutOffBeforeTheAction(page);
    await page.getByRole('button', { name: 'Print…' }).click();
    await page.waitForFunction(() => !!(window as any).__printed, undefined, { timeout: 60_000 });
    expectEveryWordWithinItsPage(await page.evaluate(() => (window as any).__printed as Sheet[]), expected);
    // The view stayed on the spread being written on.
    expect(await pageInfo(page)).toMatch(/^Page 1–2/);
    expect(errors).toEqual([]);
    await page.context().close();
  }, 240_000);

  it('exports every word in order to the PDF, no page cut off at its bottom', async () => {
    const { page, expected, errors } = await notebookWithWordsPastTheSpread();
    await page.getByRole('button', { name: 'Print / PDF' }).click();
    await page.getByLabel(/Entire notebook/).check();
    await expectCutOffBeforeTheAction(page);
    const download = page.waitForEvent('download', { timeout: 120_000 });
    // The sheets as html2canvas reads them: the first sheet drawn takes a copy of them all.
    await page.evaluate(() => {
      const drawn = HTMLCanvasElement.prototype.toBlob;
      HTMLCanvasElement.prototype.toBlob = function (...args) {
        (window as any).__printed ??= (window as any).__readSheets();
        return drawn.apply(this, args);
      };
    });
    await page.getByRole('button', { name: 'Export as PDF' }).click();
    await download;
    expectEveryWordWithinItsPage(await page.evaluate(() => (window as any).__printed as Sheet[]), expected);
    expect(await pageInfo(page)).toMatch(/^Page 1–2/);
    expect(errors).toEqual([]);
    await page.context().close();
  }, 240_000);

  it('prints the notebook chosen on the shelf with every word, no page cut off', async () => {
    const { page, expected, errors } = await notebookWithWordsPastTheSpread();
    await page.click('.top-bar .link-btn');
    await page.click('.cover-stage .link-btn.back');
    // The page after the spread is still marked to pass its overflow on.
    expect(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('qv:pushWhenShown:')).length)).toBe(1);
    await page.getByRole('button', { name: 'Select' }).click();
    await page.click('.shelf .mini-cover:not(.new)');
    await page.getByRole('toolbar', { name: 'Selected notebooks' }).getByRole('button', { name: 'Print…' }).click();
    await page.getByRole('dialog', { name: 'Print notebooks' }).getByRole('button', { name: 'Print…' }).click();
    await page.waitForFunction(() => !!(window as any).__printed, undefined, { timeout: 60_000 });
    expectEveryWordWithinItsPage(await page.evaluate(() => (window as any).__printed as Sheet[]), expected);
    expect(errors).toEqual([]);
    await page.context().close();
  }, 240_000);
  it('prints the notebook merged from it with every word, no page cut off', async () => {
    const { page, expected, errors } = await notebookWithWordsPastTheSpread();
    await page.click('.top-bar .link-btn');
    await page.click('.cover-stage .link-btn.back');
    await page.click('.mini-cover.new');
    await page.fill('.modal input', 'Short note');
    await page.press('.modal input', 'Enter');
    await page.click('.cover-stage .link-btn.back');
    const tile = (title: string) =>
      page.locator('.shelf-item', { has: page.locator('.mini-cover-title', { hasText: new RegExp(`^${title}$`) }) }).locator('.mini-cover');
    const bar = page.getByRole('toolbar', { name: 'Selected notebooks' });
    await page.getByRole('button', { name: 'Select' }).click();
    await tile('Long letter').click();
    await tile('Short note').click();
    await bar.getByRole('button', { name: 'Merge…' }).click();
    const merge = page.getByRole('dialog', { name: 'Merge notebooks' });
    await merge.getByLabel('Name of the merged notebook').fill('Merged letter');
    await merge.getByRole('button', { name: 'Merge', exact: true }).click();
    await tile('Merged letter').waitFor();
    // The merged copy of the page after the spread holds the same words past its bottom, and must pass them on too.
    // Select mode may still be ending after the merge; its "Select all" and "Deselect all" are not this button.
    await page.getByRole('button', { name: 'Select', exact: true }).click();
    await tile('Merged letter').click();
    await bar.getByRole('button', { name: 'Print…' }).click();
    await page.getByRole('dialog', { name: 'Print notebooks' }).getByRole('button', { name: 'Print…' }).click();
    await page.waitForFunction(() => !!(window as any).__printed, undefined, { timeout: 60_000 });
    expectEveryWordWithinItsPage(await page.evaluate(() => (window as any).__printed as Sheet[]), expected);
    expect(errors).toEqual([]);
    await page.context().close();
  }, 240_000);
});
