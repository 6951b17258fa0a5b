// The interface in an ordinary browser, as `make serve` offers it.
import type { Server } from 'node:http';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchChromium, serveWebBuild } from './browser-harness';

let browser: Browser;
let served: { url: string; server: Server };

beforeAll(async () => {
  served = await serveWebBuild();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  served?.server.close();
});

it('opens on the shelf under the product title, with no script errors', async () => {
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.goto(served.url);
  await expect.poll(() => page.locator('#root h1').textContent()).toBe('My Notebooks');
  await expect.poll(() => page.locator('.shelf .mini-cover.new').count()).toBe(1);
  expect(await page.title()).toBe('Vellora: Quillet');
  // Outside the desktop app there is no shell emitter.
  expect(await page.evaluate(() => 'Vellora' in window || '__quillet' in window)).toBe(false);
  expect(errors).toEqual([]);
});
