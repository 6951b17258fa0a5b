// A page write that fails in the app's own notebook view, in real Chromium
// over the web build. The database refuses the pages' writes as a full disk
// would: the refusal is the engine's own, whichever code asked for the write.
import { describe, expect, it } from 'vitest';
import { chromiumForFile, openNewNotebook } from './browser-harness';

const chromium = chromiumForFile();

describe('a page whose last words cannot be written', () => {
  it('says so after the notebook is closed before its autosave', async () => {
    const { page, errors } = await openNewNotebook(chromium, 1400, 960, 'Letters');
    await page.waitForFunction(
      () => document.querySelectorAll('.half .ProseMirror').length === 2 && document.querySelector('.save-state')?.textContent === 'Saved',
    );
    await page.evaluate(() => {
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function (this: IDBObjectStore, ...args: Parameters<IDBObjectStore['put']>) {
        if (this.name === 'pages') throw new DOMException('The disk is full.', 'QuotaExceededError');
        return put.apply(this, args);
      };
    });
    await page.click('.half.left .ProseMirror');
    await page.keyboard.type('Last words');
    // Closed at once: the page writes its text as it goes, and that write fails.
    await page.click('.top-bar .link-btn');
    await page.waitForSelector('.cover-stage');
    await page.waitForFunction(() => document.querySelector('.notice-bar')?.textContent?.includes('The disk is full.'));
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
