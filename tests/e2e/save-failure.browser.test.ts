// A page write that fails in the app's own notebook view, in real Chromium
// over the web build. The database refuses the pages' writes as a full disk
// would: the refusal is the engine's own, whichever code asked for the write.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { chromiumForFile, openInterface, openNewNotebook, strokeLeft, until } from './browser-harness';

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

/** Alpha of page 1's stored drawing at x = 260 and each height of `ys`, in page units; null while it has none. */
function storedInkAlpha(page: Page, ys: number[]): Promise<number[] | null> {
  return page.evaluate(async (heights) => {
    const db = await new Promise<IDBDatabase>((ok, fail) => {
      const r = indexedDB.open('quillet');
      r.onsuccess = () => ok(r.result);
      r.onerror = () => fail(r.error);
    });
    const all = await new Promise<{ pageNumber: number; ink?: Blob | null }[]>((ok) => {
      const q = db.transaction('pages').objectStore('pages').getAll();
      q.onsuccess = () => ok(q.result);
    });
    db.close();
    const ink = all.find((p) => p.pageNumber === 1)?.ink;
    if (!ink) return null;
    const picture = await createImageBitmap(ink);
    const canvas = document.createElement('canvas');
    canvas.width = picture.width;
    canvas.height = picture.height;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(picture, 0, 0);
    return heights.map((y) => ctx.getImageData(520, y * 2, 1, 1).data[3]);
  }, ys);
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

  it('keeps a picture fixed on the page once, and the page unsaved, when its text cannot be written', async () => {
    const { page, errors } = await openNewNotebook(chromium, 1400, 960, 'Pictures');
    const saved = () =>
      page.waitForFunction(
        () =>
          document.querySelectorAll('.half .ProseMirror').length === 2 && document.querySelector('.save-state')?.textContent === 'Saved',
      );
    await saved();
    // A 2 × 2 PNG in the text of page 1.
    const png =
      'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGNgYGD4z8DAwMDAwMDAAAANAAEBJGiz4wAAAABJRU5ErkJggg==';
    await page.evaluate((src) => {
      const { editor } = document.querySelector('.half.left .ProseMirror') as any;
      editor.commands.insertContentAt(1, { type: 'pageImage', attrs: { src, width: 120, height: 90 } });
    }, png);
    await page.waitForFunction(() => document.querySelector('.save-state')?.textContent === 'Saving…');
    await saved();
    const stored = () =>
      page.evaluate(async () => {
        const db = await new Promise<IDBDatabase>((ok, fail) => {
          const r = indexedDB.open('quillet');
          r.onsuccess = () => ok(r.result);
          r.onerror = () => fail(r.error);
        });
        const all = await new Promise<{ pageNumber: number; contentHTML: string; images: unknown[] }[]>((ok) => {
          const q = db.transaction('pages').objectStore('pages').getAll();
          q.onsuccess = () => ok(q.result);
        });
        db.close();
        const first = all.find((p) => p.pageNumber === 1)!;
        return { inText: first.contentHTML.includes('data-pageimage'), placed: first.images.length };
      });
    expect(await stored()).toEqual({ inText: true, placed: 0 });

    // The placed copy is written; the disk is full for the text that follows it.
    await page.evaluate(() => {
      const put = IDBObjectStore.prototype.put;
      let room = 1;
      (window as unknown as { roomAgain: () => void }).roomAgain = () => (IDBObjectStore.prototype.put = put);
      IDBObjectStore.prototype.put = function (this: IDBObjectStore, ...args: Parameters<IDBObjectStore['put']>) {
        if (this.name === 'pages' && room-- <= 0) throw new DOMException('The disk is full.', 'QuotaExceededError');
        return put.apply(this, args);
      };
    });
    await page.click('.half.left .pn-figure img');
    await page.click('.half.left .pn-fix');
    await page.waitForSelector('.half.left .placed-image');
    expect(await stored()).toEqual({ inText: true, placed: 1 });
    await page.waitForFunction(() => document.querySelector('.top-banner')?.textContent?.includes('The disk is full.'));
    expect(await page.textContent('.save-state')).not.toBe('Saved');

    // With room again the page's next save writes the text without the picture.
    await page.evaluate(() => (window as unknown as { roomAgain: () => void }).roomAgain());
    await page.click('.half.left .ProseMirror');
    await page.keyboard.type('x');
    await saved();
    expect(await stored()).toEqual({ inText: false, placed: 1 });
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('keeps the words of a sticky note whose write failed, and writes them when it is left again', async () => {
    const { page, errors } = await openNewNotebook(chromium, 1400, 960, 'Notes');
    await page.waitForFunction(
      () => document.querySelectorAll('.half .ProseMirror').length === 2 && document.querySelector('.save-state')?.textContent === 'Saved',
    );
    await page.click('.half.left .ProseMirror');
    await page.getByRole('button', { name: 'Add sticky note' }).click();
    await page.waitForFunction(() => document.activeElement?.matches('.half.left .note-input'));
    await page.waitForFunction(() => document.querySelector('.save-state')?.textContent === 'Saved');
    await refuseWrites(page, 'pages');
    await page.keyboard.type('Milk');
    // Escape leaves the note, which writes what was typed.
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.querySelector('.top-banner')?.textContent?.includes('The disk is full.'));
    expect(await page.inputValue('.half.left .note-input')).toBe('Milk');

    await page.evaluate(() => (window as unknown as { roomAgain: () => void }).roomAgain());
    await page.click('.half.left .note-input');
    await page.keyboard.press('Escape');
    await page.waitForFunction(async () => {
      const db = await new Promise<IDBDatabase>((ok, fail) => {
        const r = indexedDB.open('quillet');
        r.onsuccess = () => ok(r.result);
        r.onerror = () => fail(r.error);
      });
      const all = await new Promise<{ pageNumber: number; shapes?: { text?: string }[] }[]>((ok) => {
        const q = db.transaction('pages').objectStore('pages').getAll();
        q.onsuccess = () => ok(q.result);
      });
      db.close();
      return all.find((p) => p.pageNumber === 1)?.shapes?.[0]?.text === 'Milk';
    });
    await page.waitForFunction(() => document.querySelector('.save-state')?.textContent === 'Saved');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  // The canvas still shows the stroke; the page is not "Saved" until a write of it lands.
  it.each([
    // The failed stroke at height 200 is stored, and the next one, at 400, with it.
    ['the next stroke', (page: Page) => strokeLeft(page, 400), [255, 255]],
    ['a page turn', (page: Page) => page.click('.bottom-bar [title="Next (→)"]'), [255, 0]],
  ])('keeps a stroke whose write failed unsaved, and %s writes it', async (_, writeAgain, alphas) => {
    const heights = [200, 400];
    const { page, errors } = await openNewNotebook(chromium, 1400, 960, 'Sketches');
    await page.waitForFunction(
      () =>
        document.querySelectorAll('.half .ProseMirror').length === 2 &&
        [...document.querySelectorAll<HTMLCanvasElement>('.half canvas.ink-layer')].every((c) => c.dataset.ready === 'true') &&
        document.querySelector('.save-state')?.textContent === 'Saved',
    );
    await page.click('.toolbar [title="Pen (experimental)"]');
    await refuseWrites(page, 'pages');
    await strokeLeft(page, 200);
    await page.waitForFunction(() => document.querySelector('.top-banner')?.textContent?.includes('The disk is full.'));
    expect(await page.textContent('.save-state')).toBe('Saving…');
    expect(await storedInkAlpha(page, heights)).toBeNull();

    await page.evaluate(() => (window as unknown as { roomAgain: () => void }).roomAgain());
    await writeAgain(page);
    const stored = await until(
      () => storedInkAlpha(page, heights),
      (v) => v !== null,
    );
    await page.waitForFunction(() => document.querySelector('.save-state')?.textContent === 'Saved');
    expect(stored).toEqual(alphas);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
