// The stylesheet's cascade in real Chromium over the web build: the sizes
// that components give to elements which also carry a base class, the
// highlight, the contents rows, the toolbar's classes kept to the toolbar,
// and the eraser circle inside a scaled book. Screenshots go to
// build/screenshots/ for a look.
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { chromiumForFile, openInterface } from './browser-harness';

const SHOTS = resolve('build/screenshots');

const chromium = chromiumForFile();

beforeAll(() => {
  mkdirSync(SHOTS, { recursive: true });
});

/** The shelf in a window of the given size. */
async function openShelf(width: number, height: number): Promise<{ page: Page; errors: string[] }> {
  const opened = await openInterface(chromium, width, height);
  await opened.page.waitForSelector('.home-title');
  return opened;
}

/** Makes a notebook on the shelf and opens it past its cover to a settled first spread. */
async function createAndOpen(page: Page, name: string): Promise<void> {
  await page.click('.mini-cover.new');
  await page.fill('.modal input', name);
  await page.press('.modal input', 'Enter');
  await page.click('.cover-open');
  await settled(page);
}

/** Waits for both editors of the spread and for every save to have landed. */
async function settled(page: Page): Promise<void> {
  await page.waitForFunction(
    () =>
      document.querySelectorAll('.half .ProseMirror').length === 2 &&
      [...document.querySelectorAll<HTMLCanvasElement>('.half canvas.ink-layer')].every((c) => c.dataset.ready === 'true') &&
      document.querySelector('.save-state')?.textContent === 'Saved',
    null,
    { timeout: 20_000 },
  );
}

type Style = Record<string, string>;

/** The named computed properties of the first element matching `selector`. */
function styleOf(page: Page, selector: string, props: string[], pseudo?: string): Promise<Style> {
  return page.evaluate(
    ([sel, names, pse]) => {
      const el = document.querySelector(sel as string);
      if (!el) throw new Error(`no ${sel}`);
      const cs = getComputedStyle(el, (pse as string | undefined) ?? null);
      return Object.fromEntries((names as string[]).map((n) => [n, cs.getPropertyValue(n)]));
    },
    [selector, props, pseudo] as const,
  );
}

describe('component rules over the base rules', () => {
  it('sizes the Menu button, the version lines, a highlight, the contents rows and the theme swatches as they are drawn', async () => {
    const { page, errors } = await openShelf(1400, 950);

    // The home screen: the Menu button, and the title under the top bar.
    expect(await styleOf(page, '.menu-btn', ['padding-top', 'padding-left', 'font-size'])).toEqual({
      'padding-top': '12px',
      'padding-left': '22px',
      'font-size': '16px',
    });
    expect(await styleOf(page, '.home-title', ['margin-top'])).toEqual({ 'margin-top': '8px' });
    await page.screenshot({ path: `${SHOTS}/styles-shelf.png` });

    await page.click('.menu-btn');
    expect(await styleOf(page, '.home-menu .menu-version', ['font-size'])).toEqual({ 'font-size': '11px' });
    await page.click('.home-menu [role="menuitem"]:has-text("Help & tutorial")');
    // The help panel's code loads when it first opens.
    await page.waitForSelector('.help-version');
    expect(await styleOf(page, '.help-version', ['font-size', 'text-align'])).toEqual({ 'font-size': '12px', 'text-align': 'center' });
    await page.screenshot({ path: `${SHOTS}/styles-help.png` });
    await page.click('.help-panel .panel-head .icon-btn');

    // A spread: a titled first page and a highlighted word.
    await createAndOpen(page, 'Looks');
    await page.fill('.half.left .title-row textarea', 'Morning notes');
    await page.click('.half.left .ProseMirror');
    await page.keyboard.type('Plain and bright words');
    await page.dblclick('.half.left .ProseMirror p >> text=bright');
    await page.click('.toolbar [title="Highlighter: pick a colour, then drag across words"]');
    await page.click('.highlight-pop [title="Yellow highlighter"]');
    await page.waitForSelector('.half.left .ProseMirror mark');
    await page.keyboard.press('Escape');
    await settled(page);
    const text = await styleOf(page, '.half.left .ProseMirror p', ['color']);
    expect(await styleOf(page, '.half.left .ProseMirror mark', ['color', 'background-color', 'border-radius', 'padding'])).toEqual({
      color: text.color,
      'background-color': 'rgb(255, 241, 118)',
      'border-radius': '2px',
      padding: '0px 1px',
    });
    await page.mouse.click(5, 5);
    await page.screenshot({ path: `${SHOTS}/styles-spread-highlight.png` });

    await page.click('.bottom-bar button:has-text("Contents")');
    await page.waitForSelector('.toc button');
    expect(await styleOf(page, '.toc button', ['padding-top', 'padding-left'])).toEqual({ 'padding-top': '9px', 'padding-left': '6px' });
    await page.click('.panel-head .icon-btn');

    await page.click('.top-bar [title="Notebook menu"]');
    expect(await styleOf(page, '.panel .menu-version', ['font-size'])).toEqual({ 'font-size': '11px' });
    await page.screenshot({ path: `${SHOTS}/styles-notebook-menu.png` });
    await page.click('.panel-head .icon-btn');

    // Back on the shelf with the notebook's code loaded: the theme swatches keep their own look.
    await page.click('.top-bar > .link-btn');
    await page.click('.link-btn.back');
    await page.click('.mini-cover.new');
    expect(await styleOf(page, '.theme-option .swatch', ['border-top-width', 'position', 'border-top-left-radius', 'height'])).toEqual({
      'border-top-width': '0px',
      position: 'static',
      'border-top-left-radius': '4px',
      height: '26px',
    });
    expect(errors).toEqual([]);
  });
});

describe('the eraser circle', () => {
  it('sits centred under the finger at its screen size in a book drawn below scale 1', async () => {
    const { page, errors } = await openShelf(1100, 760);
    await createAndOpen(page, 'Eraser');
    await page.click('.toolbar [title="Eraser"]');
    // The page is measured once the eraser is drawn, with whatever the tool changes around the book.
    await page.locator('.half.left .eraser-indicator').waitFor({ state: 'attached' });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const box = (await page.locator('.half.left .page').boundingBox())!;
    const scale = box.width / 560;
    expect(scale).toBeLessThan(0.95);
    const at = { x: box.x + 200 * scale, y: box.y + 300 * scale };
    await page.evaluate(({ x, y }) => {
      const canvas = document.querySelector('.half.left canvas.ink-layer')!;
      const touch = { pointerId: 7, pointerType: 'touch', isPrimary: true, clientX: x, clientY: y, bubbles: true };
      canvas.dispatchEvent(new PointerEvent('pointerdown', touch));
      canvas.dispatchEvent(new PointerEvent('pointermove', { ...touch, clientX: x + 1 }));
    }, at);
    // The circle follows the move once the frame that takes it in is drawn.
    const indicator = page.locator('.half.left .eraser-indicator');
    const centreX = async () => {
      const b = await indicator.boundingBox();
      return b ? b.x + b.width / 2 : NaN;
    };
    await expect.poll(async () => Math.abs((await centreX()) - (at.x + 1)), { timeout: 10_000 }).toBeLessThan(0.5);
    const circle = (await indicator.boundingBox())!;
    // The default size 3 erases 12 page units wide: that many units on screen, centred on the finger.
    const side = Math.max(6, 3 * 4 * scale);
    expect(Math.abs(circle.width - side)).toBeLessThan(0.5);
    expect(Math.abs(circle.height - side)).toBeLessThan(0.5);
    expect(Math.abs(circle.y + circle.height / 2 - at.y)).toBeLessThan(0.5);
    await page.screenshot({ path: `${SHOTS}/styles-eraser.png` });
    await page.evaluate(({ x, y }) => {
      const canvas = document.querySelector('.half.left canvas.ink-layer')!;
      canvas.dispatchEvent(new PointerEvent('pointerup', { pointerId: 7, pointerType: 'touch', clientX: x, clientY: y, bubbles: true }));
    }, at);
    expect(errors).toEqual([]);
  });
});
