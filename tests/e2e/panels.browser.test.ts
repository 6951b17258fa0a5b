// The notebook's panels and the help panel in real Chromium with the shipped
// stylesheet, over a seeded notebook: real keys, real layout. They are
// mounted by a small test page (fixtures/panel-host) standing in for the
// notebook view and the Home menu.
import type { Server } from 'node:http';
import { resolve } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildPanelHost, launchChromium, serveWebBuild } from './browser-harness';

const HOST_DIST = resolve('build/panel-host');
const SHOTS = resolve('build/screenshots');

let browser: Browser;
let served: { url: string; server: Server };
let context: BrowserContext;
let page: Page;
const errors: string[] = [];

beforeAll(async () => {
  await buildPanelHost(HOST_DIST);
  served = await serveWebBuild(HOST_DIST);
  browser = await launchChromium();
  context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  page = await context.newPage();
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.goto(`${served.url}index.html`);
  await page.waitForFunction(() => !!(window as any).__panels);
  await page.evaluate(() => (window as any).__panels.seed());
  await page.evaluate(() => document.fonts.ready);
}, 180_000);

afterAll(async () => {
  await browser?.close();
  served?.server.close();
});

const open = (name: string) => page.evaluate((n) => (window as any).__panels.open(n), name);
const layers = () => page.evaluate(() => (window as any).__panels.layers() as string[]);
const went = () => page.evaluate(() => [...(window as any).__panels.went()] as number[]);

describe('panels in Chromium', () => {
  it('searches as the user types, only the latest query counting', async () => {
    await open('search');
    const input = page.getByRole('textbox', { name: 'Search notebook' });
    await expect.poll(() => input.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.type('garden', { delay: 0 });
    await page.getByText('3 results').waitFor();
    expect(await page.locator('.results li').count()).toBe(3);
    await page.screenshot({ path: `${SHOTS}/panels-search.png` });
    // Fast typing: many requests in flight; the last answer shown is the last query's.
    await page.keyboard.press('Control+A');
    await page.keyboard.type('letters', { delay: 0 });
    await page.getByText('1 result', { exact: true }).waitFor();
    // Every earlier query's answer has come in and had its chance to show.
    await page.evaluate(() => (window as any).__panels.drained());
    expect(await page.locator('.results li').allTextContents()).toEqual([expect.stringMatching(/^Letters home · Page 4/)]);
    await page.locator('.results button').click();
    expect(await went()).toEqual([4]);
    expect(await layers()).toEqual([]);
  });

  it('closes one layer per Escape with two open', async () => {
    await open('menu');
    await open('help');
    expect(await page.locator('.modal-backdrop').count()).toBe(2);
    await page.keyboard.press('Escape');
    expect(await layers()).toEqual(['menu']);
    await expect.poll(() => page.locator('.modal-backdrop').count()).toBe(1);
    await page.keyboard.press('Escape');
    expect(await layers()).toEqual([]);
  });

  it('goes to a page in range only, and lists contents with dotted leaders', async () => {
    await open('goto');
    const number = page.getByRole('spinbutton', { name: 'Page number' });
    await expect.poll(() => number.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.type('8');
    await page.keyboard.press('Enter');
    expect(await layers()).toEqual(['goto']);
    await page.keyboard.press('Backspace');
    await page.keyboard.type('7');
    await page.keyboard.press('Enter');
    expect(await layers()).toEqual([]);
    await open('contents');
    // The list is drawn from the pages a moment after the panel opens.
    await page.locator('.toc button').nth(2).waitFor();
    const rows = await page.locator('.toc button').evaluateAll((buttons) =>
      buttons.map((b) => {
        const [title, dots, num] = [...b.children].map((c) => c.getBoundingClientRect());
        return {
          text: b.textContent,
          leader: dots.width,
          order: title.right <= dots.left && dots.right <= num.left,
          inBox: b.getBoundingClientRect().right >= num.right,
        };
      }),
    );
    expect(rows.map((r) => r.text)).toEqual(['Spring garden1', 'Letters home4', expect.stringMatching(/^A very long title.*5$/)]);
    for (const r of rows) expect(r).toMatchObject({ order: true, inBox: true });
    expect(rows[0].leader).toBeGreaterThan(100);
    const width = await page.locator('.panel').evaluate((el) => el.getBoundingClientRect().width);
    expect(width).toBe(520);
    await page.screenshot({ path: `${SHOTS}/panels-contents.png` });
    await page.locator('.toc button').first().click();
    expect((await went()).slice(-2)).toEqual([7, 1]);
  });

  it('opens Help on "Getting started", one topic at a time, 680 px wide', async () => {
    await open('help');
    const openTitles = () => page.locator('.help-topic.open .help-topic-head span:first-child').allTextContents();
    expect(await openTitles()).toEqual(['Getting started']);
    expect(await page.locator('.help-panel').evaluate((el) => el.getBoundingClientRect().width)).toBe(680);
    await page.screenshot({ path: `${SHOTS}/help-panel.png` });
    await page.getByRole('button', { name: /^Tables/ }).click();
    expect(await openTitles()).toEqual(['Tables']);
    await page.getByRole('button', { name: /^Tables/ }).click();
    expect(await openTitles()).toEqual([]);
    await page.mouse.click(10, 10);
    expect(await layers()).toEqual([]);
  });

  it('shows the notebook menu with the stored settings', async () => {
    await open('menu');
    await page.getByRole('combobox', { name: 'Line spacing' }).selectOption('Compact');
    await page.keyboard.press('Escape');
    await open('menu');
    await expect.poll(() => page.getByRole('combobox', { name: 'Line spacing' }).inputValue()).toBe('0.85');
    await page.screenshot({ path: `${SHOTS}/panels-menu.png` });
    await page.keyboard.press('Escape');
    expect(errors).toEqual([]);
  });
});
