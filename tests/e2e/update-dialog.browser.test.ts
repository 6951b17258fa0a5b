// The Update dialog in real Chromium with the shipped stylesheet: every
// view as the user meets it, the install's steps and percent, what the
// backdrop and Escape-style clicks do per view, and the postponement kept in
// local storage. The updater is scripted by the host page
// (fixtures/update-host); screenshots of the main views go to
// build/screenshots.
import { mkdirSync } from 'node:fs';
import type { Server } from 'node:http';
import { resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { buildFixtureHost, launchChromium, serveWebBuild } from './browser-harness';

const HOST_DIST = resolve('build/update-host');
const SHOTS = resolve('build/screenshots');

let browser: Browser;
let served: { url: string; server: Server };
let page: Page;

beforeAll(async () => {
  await buildFixtureHost('update-host', HOST_DIST);
  served = await serveWebBuild(HOST_DIST);
  browser = await launchChromium();
  mkdirSync(SHOTS, { recursive: true });
}, 180_000);

afterAll(async () => {
  await browser?.close();
  served?.server.close();
});

async function open(query = '') {
  const context = await browser.newContext({ viewport: { width: 1100, height: 760 } });
  page = await context.newPage();
  await page.goto(served.url + query);
  await page.waitForFunction(() => window.updateHost?.mounted === true);
}
afterEach(async () => page?.context().close());

const offer = (required = false, notes = 'Faster page turns.\nSticky notes keep their colour.\n\n  Indented line kept.') =>
  ({ kind: 'available', version: '1.0.10', notes, required }) as const;
const ask = () => page.evaluate(() => window.dispatchEvent(new Event('qv:check-updates')));
const dialog = () => page.getByRole('dialog', { name: 'Update' });
const clickBackdrop = () => page.mouse.click(8, 8);

describe('Update dialog', () => {
  it('offers an update, installs with percent steps, and shows a failed install with Try again', async () => {
    await open();
    await page.evaluate((o) => (window.updateHost.next = o), offer());
    await ask();
    await expect.poll(() => dialog().count()).toBe(1);
    expect(await page.getByRole('heading').textContent()).toBe('Update available');
    expect(await dialog().innerText()).toContain('Vellora 1.0.10 is ready. You have 1.0.9.');
    expect(await page.locator('.update-notes').innerText()).toContain('\n\n  Indented line kept.');
    await page.screenshot({ path: `${SHOTS}/update-available.png` });

    await page.getByRole('button', { name: 'Update now' }).click();
    await expect.poll(() => page.getByRole('status').textContent()).toBe('Downloading the update…');
    await page.evaluate(() => {
      window.updateHost.emit({ event: 'Started', data: { contentLength: 1000 } });
      window.updateHost.emit({ event: 'Progress', data: { chunkLength: 333 } });
    });
    await expect.poll(() => page.getByRole('status').textContent()).toBe('Downloading the update… 33%');
    expect(await page.getByRole('button', { name: 'Updating…' }).isDisabled()).toBe(true);
    expect(await page.getByRole('button', { name: 'Later' }).isDisabled()).toBe(true);
    await clickBackdrop();
    expect(await dialog().count()).toBe(1);
    await page.screenshot({ path: `${SHOTS}/update-installing.png` });

    await page.evaluate(() => window.updateHost.finish("The update's signature does not match the downloaded file."));
    await expect
      .poll(() => page.locator('.error-text').textContent())
      .toBe(
        "The update was not installed. Your notebooks were not changed. Please try again. Details: The update's signature does not match the downloaded file.",
      );
    expect(await page.getByRole('status').count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Try again' }).isEnabled()).toBe(true);
    await page.screenshot({ path: `${SHOTS}/update-failed.png` });

    // Trying again runs the whole install anew, to the restart.
    await page.getByRole('button', { name: 'Try again' }).click();
    await page.evaluate(() => window.updateHost.finish());
    await expect.poll(() => page.evaluate(() => window.updateHost.steps)).toEqual(['relaunched']);
    expect(await page.getByRole('status').textContent()).toBe('Installing… Vellora will restart.');
  });

  it('ends a failed safety copy before any download with the backup sentence', async () => {
    await open();
    await page.evaluate((o) => {
      window.updateHost.next = o;
      window.updateHost.backupFailure = 'Could not write /data/update-backups/x/A-aaaaaa.diary: No space left on device (os error 28)';
    }, offer());
    await ask();
    await page.getByRole('button', { name: 'Update now' }).click();
    await expect
      .poll(() => page.locator('.error-text').textContent())
      .toBe(
        'The update was not installed, because a safety copy of your notebooks could not be saved. Your notebooks were not changed. Check that the disk has free space, then choose Try again. Details: Could not write /data/update-backups/x/A-aaaaaa.diary: No space left on device (os error 28)',
      );
  });

  it('keeps a required update on screen and postpones a plain one with Later', async () => {
    await open();
    await page.evaluate((o) => (window.updateHost.next = o), offer(true, ''));
    await ask();
    await expect.poll(() => page.getByRole('heading').textContent()).toBe('Update required');
    expect(await page.getByRole('button', { name: 'Later' }).count()).toBe(0);
    await clickBackdrop();
    expect(await dialog().count()).toBe(1);
    await page.screenshot({ path: `${SHOTS}/update-required.png` });

    await page.evaluate((o) => (window.updateHost.next = o), offer(false, ''));
    await ask(); // a later result replaces the shown one
    await expect.poll(() => page.getByRole('heading').textContent()).toBe('Update available');
    await page.getByRole('button', { name: 'Later' }).click();
    expect(await dialog().count()).toBe(0);
    const saved = await page.evaluate(() => JSON.parse(localStorage.getItem('qv:update-later') ?? 'null'));
    expect(saved.version).toBe('1.0.10');
    expect(saved.until - Date.now()).toBeGreaterThan(259_200_000 - 60_000);
  });

  it('in a plain browser answers that updates are for the desktop app, and closes on the backdrop', async () => {
    await open('?real');
    await ask();
    await expect.poll(() => dialog().count()).toBe(1);
    expect(await dialog().innerText()).toContain('Checking for updates is available in the desktop app.');
    await clickBackdrop();
    expect(await dialog().count()).toBe(0);
  });
});
