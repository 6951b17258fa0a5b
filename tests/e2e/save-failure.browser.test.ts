// A page write that fails in the app's own notebook view, in real Chromium
// over the web build. The database refuses the pages' writes as a full disk
// would: the refusal is the engine's own, whichever code asked for the write.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { chromiumForFile, openInterface, openNewNotebook } from './browser-harness';

const chromium = chromiumForFile();

/** From now on every write to the store `name` is refused, as a full disk refuses it, until `roomAgain()` in the page. */
function refuseWrites(page: Page, name: string): Promise<void> {
  return page.evaluate((store) => {
    const put = IDBObjectStore.prototype.put;
    (window as unknown as { roomAgain: () => void }).roomAgain = () => (IDBObjectStore.prototype.put = put);
    IDBObjectStore.prototype.put = function (this: IDBObjectStore, ...args: Parameters<IDBObjectStore['put']>) {
      if (this.name === store) throw new DOMException('The disk is full.', 'QuotaExceededError');
      return put.apply(this, args);
    };
  }, name);
}

describe('writes the disk refuses', () => {
  it('says so after the notebook is closed before its autosave', async () => {
    const { page, errors } = await openNewNotebook(chromium, 1400, 960, 'Letters');
    await page.waitForFunction(
      () => document.querySelectorAll('.half .ProseMirror').length === 2 && document.querySelector('.save-state')?.textContent === 'Saved',
    );
    await refuseWrites(page, 'pages');
    await page.click('.half.left .ProseMirror');
    await page.keyboard.type('Last words');
    // Closed at once: the page writes its text as it goes, and that write fails.
    await page.click('.top-bar .link-btn');
    await page.waitForSelector('.cover-stage');
    await page.waitForFunction(() => document.querySelector('.notice-bar')?.textContent?.includes('The disk is full.'));
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('says so when the title typed on the cover cannot be stored', async () => {
    const { page, errors } = await openInterface(chromium, 1400, 960);
    await page.click('.mini-cover.new');
    await page.fill('.modal input', 'Letters');
    await page.press('.modal input', 'Enter');
    await page.waitForSelector('.cover-stage');
    await refuseWrites(page, 'notebooks');
    await page.fill('.cover-title', 'Letters home');
    // Enter leaves the field, which stores it.
    await page.press('.cover-title', 'Enter');
    await page.waitForFunction(() => document.querySelector('.cover-stage [role="alert"]')?.textContent?.includes('The disk is full.'));
    expect(await page.inputValue('.cover-title')).toBe('Letters home');

    // With room again, leaving the field again stores it.
    await page.evaluate(() => (window as unknown as { roomAgain: () => void }).roomAgain());
    await page.focus('.cover-title');
    await page.press('.cover-title', 'Enter');
    await page.waitForFunction(() => !document.querySelector('.cover-stage [role="alert"]'));
    await page.click('.cover-stage .link-btn.back');
    await page.waitForFunction(() => document.querySelector('.shelf .mini-cover-title')?.textContent === 'Letters home');
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
