// The formatting toolbar in the app's own notebook view, in real Chromium
// over the web build: "Undo stroke" reaching a page that has left the
// spread, and the toolbar's rows in small windows (screenshots under
// build/screenshots/ for a look).
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { chromiumForFile, openNewNotebook, strokeLeft, until } from './browser-harness';

const SHOTS = resolve('build/screenshots');

const chromium = chromiumForFile();

beforeAll(() => {
  mkdirSync(SHOTS, { recursive: true });
});

/** A new notebook, made on the shelf and opened past its cover, in a window of the given size. */
async function openNotebook(width: number, height: number): Promise<{ page: Page; errors: string[] }> {
  const opened = await openNewNotebook(chromium, width, height, 'Sketches');
  await spread(opened.page, 'Page 1–2 / 2');
  return opened;
}

/** Waits for a settled spread: its page info, both editors, every drawing painted, everything saved. */
async function spread(page: Page, info: string): Promise<void> {
  await page.waitForFunction(
    (text) =>
      document.querySelector('.page-info')?.textContent === text &&
      document.querySelectorAll('.half .ProseMirror').length === 2 &&
      [...document.querySelectorAll<HTMLCanvasElement>('.half canvas.ink-layer')].every((c) => c.dataset.ready === 'true') &&
      document.querySelector('.save-state')?.textContent === 'Saved',
    info,
    { timeout: 20_000 },
  );
}

/** The stored drawing of page `n` of the open notebook, as base64 (null when it has none). */
function storedInk(page: Page, n: number): Promise<string | null> {
  return page.evaluate(async (pageNumber) => {
    const db = await new Promise<IDBDatabase>((ok, fail) => {
      const r = indexedDB.open('quillet');
      r.onsuccess = () => ok(r.result);
      r.onerror = () => fail(r.error);
    });
    const all = await new Promise<{ pageNumber: number; ink: Blob | null }[]>((ok) => {
      const q = db.transaction('pages').objectStore('pages').getAll();
      q.onsuccess = () => ok(q.result);
    });
    db.close();
    const ink = all.find((p) => p.pageNumber === pageNumber)?.ink;
    if (!ink) return null;
    const bytes = new Uint8Array(await ink.arrayBuffer());
    let s = '';
    for (const b of bytes) s += String.fromCharCode(b);
    return btoa(s);
  }, n);
}

/** Alpha of the left page's canvas at page point (x, y). */
function leftAlpha(page: Page, x: number, y: number): Promise<number> {
  return page.evaluate(
    ([px, py]) => {
      const c = document.querySelector<HTMLCanvasElement>('.half.left canvas.ink-layer')!;
      return c.getContext('2d')!.getImageData(px * 2, py * 2, 1, 1).data[3];
    },
    [x, y],
  );
}

describe('"Undo stroke" in the notebook view', () => {
  it('takes the newest stroke back off a page that has left the spread', async () => {
    const { page, errors } = await openNotebook(1400, 950);
    await page.click('.toolbar [title="Pen (experimental)"]');
    await strokeLeft(page, 200);
    const first = await until(
      () => storedInk(page, 1),
      (v) => v !== null,
    );
    await strokeLeft(page, 400);
    const second = await until(
      () => storedInk(page, 1),
      (v) => v !== first,
    );
    expect(first).not.toBeNull();
    expect(second).not.toBe(first);

    await page.click('.bottom-bar [title="Next (→)"]');
    await spread(page, 'Page 3–4 / 4');
    await page.click('.toolbar [title="Undo stroke"]');
    // The stored drawing is the one from before the second stroke, byte for byte.
    expect(
      await until(
        () => storedInk(page, 1),
        (v) => v === first,
      ),
    ).toBe(first);
    // The view turned back to the page it changed, which shows the first stroke alone.
    await spread(page, 'Page 1–2 / 4');
    expect([await leftAlpha(page, 260, 200), await leftAlpha(page, 260, 400)]).toEqual([255, 0]);
    // The next stroke on the page draws over what the undo left.
    await strokeLeft(page, 600);
    await until(
      () => storedInk(page, 1),
      (v) => v !== first,
    );
    expect([await leftAlpha(page, 260, 200), await leftAlpha(page, 260, 400), await leftAlpha(page, 260, 600)]).toEqual([255, 0, 255]);
    expect(errors).toEqual([]);
  });
});

describe('the toolbar in small windows', () => {
  it.each([
    [1280, 800],
    [1024, 768],
  ])(
    'wraps at %i × %i into rows that keep every control whole and in view',
    async (width, height) => {
      const { page } = await openNotebook(width, height);
      await page.click('.half.left .ProseMirror');
      // The pen's controls make the bar as long as it gets.
      await page.click('.toolbar [title="Pen (experimental)"]');
      await page.waitForSelector('.toolbar [title="Undo stroke"]');
      await page.screenshot({ path: `${SHOTS}/toolbar-${width}.png`, clip: { x: 0, y: 0, width, height: 200 } });
      const layout = await page.evaluate(() => {
        const box = (el: Element) => {
          const r = el.getBoundingClientRect();
          return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
        };
        const bar = document.querySelector('.top-bar')!;
        const controls = [...document.querySelectorAll('.toolbar button, .toolbar select, .toolbar input:not([type="file"])')].map(
          (el) => ({
            name: el.getAttribute('title') ?? el.getAttribute('aria-label') ?? el.tagName,
            ...box(el),
          }),
        );
        const groups = [...document.querySelectorAll<HTMLElement>('.toolbar > .tb-group')].map((g, i, all) => ({
          below: i > 0 && g.getBoundingClientRect().top >= all[i - 1].getBoundingClientRect().bottom,
          divider: i > 0 && getComputedStyle(g).borderLeftColor !== 'rgba(0, 0, 0, 0)',
        }));
        const close = document.querySelector('.top-bar > .link-btn')!;
        return {
          bar: box(bar),
          toolbar: box(document.querySelector('.toolbar')!),
          close: { ...box(close), lines: close.getClientRects().length, tall: close.getBoundingClientRect().height },
          save: box(document.querySelector('.save-state')!),
          menu: box(document.querySelector('.top-bar [title="Notebook menu"]')!),
          controls,
          groups,
          scrollWidth: document.documentElement.scrollWidth,
        };
      });
      type Box = { left: number; right: number; top: number; bottom: number };
      const overlap = (a: Box, b: Box) =>
        a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

      expect(layout.scrollWidth).toBe(width);
      expect(layout.controls.length).toBeGreaterThan(30);
      for (const c of layout.controls) {
        expect(c.right - c.left, c.name).toBeGreaterThan(10);
        expect(c.left >= 0 && c.right <= width && c.top >= layout.bar.top && c.bottom <= layout.bar.bottom, c.name).toBe(true);
        for (const other of [layout.close, layout.save, layout.menu]) expect(overlap(c, other), c.name).toBe(false);
      }
      const clashes = layout.controls.flatMap((a, i) =>
        layout.controls
          .slice(i + 1)
          .filter((b) => overlap(a, b))
          .map((b) => `${a.name} / ${b.name}`),
      );
      expect(clashes).toEqual([]);
      // More than one row here, and no row begins with a divider.
      expect(layout.groups.some((g) => g.below)).toBe(true);
      expect(layout.groups.filter((g, i) => i > 0 && g.divider === g.below)).toEqual([]);
      // The notebook's title stays on one line beside the bar.
      expect(layout.close.right).toBeLessThanOrEqual(layout.toolbar.left + 0.5);
      expect(layout.close.tall).toBeLessThan(30);
    },
    60_000,
  );
});
