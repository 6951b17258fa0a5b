// The Notebooks folder in real Chromium over real files: the dialog and the
// engine on the page, the folder commands answered by this test's http
// handler on a temporary folder (the shipped page reaches the shell's). Each
// step is what a user does by hand in a file manager, checked on disk.
import { cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync, unlinkSync, writeFileSync } from 'node:fs';
import type { Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildFixtureHost, launchChromium, serveWebBuild } from './browser-harness';
import { handleFolderCommand } from './support/folder-commands-double';

const HOST_DIST = resolve('build/folder-host');
const SHOTS = resolve('build/screenshots');

let browser: Browser;
let served: { url: string; server: Server };
let base: string;
let dir: string;

beforeAll(async () => {
  await buildFixtureHost('folder-host', HOST_DIST);
  served = await serveWebBuild(HOST_DIST, (req, res) => handleFolderCommand('/folder/', req, res));
  browser = await launchChromium();
  base = mkdtempSync(join(tmpdir(), 'quillet-folder-'));
  dir = join(base, 'Notebooks – Zoë');
  mkdirSync(dir);
}, 180_000);

afterAll(async () => {
  await browser?.close();
  served?.server.close();
  if (base) rmSync(base, { recursive: true, force: true });
});

interface Profile {
  context: BrowserContext;
  page: Page;
}

/** A fresh browser profile: its own database and storage, as another computer. */
async function openProfile(): Promise<Profile> {
  const context = await browser.newContext({ viewport: { width: 900, height: 700 } });
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error(e));
  await page.goto(served.url);
  await page.waitForFunction(() => !!window.__host);
  return { context, page };
}

const files = () => readdirSync(dir).sort();
const fileOf = (name: string) => JSON.parse(readFileSync(join(dir, name), 'utf8').replace(/^\ufeff/, ''));

/** Presses a dialog button and waits for the message it sends. */
async function pressForMessage(page: Page, name: string): Promise<[string, string]> {
  const before = await page.evaluate(() => window.__host.messages.length);
  await page.getByRole('button', { name, exact: true }).click();
  await page.waitForFunction((n) => window.__host.messages.length > n, before);
  return page.evaluate(() => window.__host.messages.at(-1)!);
}

describe('a Notebooks folder on disk', () => {
  let first: Profile;
  let tripId: string;

  it('writes one file per notebook once a folder is chosen', async () => {
    first = await openProfile();
    const { page } = first;
    tripId = await page.evaluate(() => window.__host.create('Trip'));
    await page.evaluate(() => window.__host.create('Recipes / 2024'));
    await page.getByRole('button', { name: 'Notebooks folder…' }).click();
    // The picker is cancelled first: nothing happens.
    await page.getByRole('button', { name: 'Choose folder…' }).click();
    await expect.poll(() => page.locator('.folder-path').textContent()).toBe('No folder chosen yet.');
    await page.evaluate((d) => (window.__host.pick = d), dir);
    expect(await pressForMessage(page, 'Choose folder…')).toEqual(['note', '2 notebooks saved to the folder.']);
    expect(files()).toEqual(['Recipes _ 2024.diary', 'Trip.diary']);
    expect(fileOf('Trip.diary').notebook.id).toBe(tripId);
    expect(await page.locator('.folder-path').textContent()).toBe(dir);
  });

  it('renames the file of a renamed notebook', async () => {
    const { page } = first;
    await page.evaluate((id) => window.__host.rename(id, 'Travel'), tripId);
    expect(await pressForMessage(page, 'Save now')).toEqual(['note', '1 notebook saved to the folder.']);
    expect(files()).toEqual(['Recipes _ 2024.diary', 'Travel.diary']);
    expect(fileOf('Travel.diary').notebook.title).toBe('Travel');
  });

  it('writes a file deleted by hand again under the next name', async () => {
    unlinkSync(join(dir, 'Travel.diary'));
    expect(await pressForMessage(first.page, 'Save now')).toEqual(['note', '1 notebook saved to the folder.']);
    expect(files()).toEqual(['Recipes _ 2024.diary', 'Travel (1).diary']);
  });

  it('adds a backup copied in, with its id, even with a byte-order mark', async () => {
    const backup = { format: 'quillet-backup', version: 1, notebook: { id: 'laptop-notebook-0001', title: 'From the laptop' }, pages: [{ contentHTML: '<p>hello</p>' }] };
    writeFileSync(join(dir, 'copied.diary'), '\ufeff' + JSON.stringify(backup));
    expect(await pressForMessage(first.page, 'Save now')).toEqual(['note', '0 notebooks saved to the folder; 1 added from it (From the laptop).']);
    const notebooks = await first.page.evaluate(() => window.__host.notebooks());
    expect(notebooks).toContainEqual({ id: 'laptop-notebook-0001', title: 'From the laptop' });
  });

  it('reports a file that is not a backup once', async () => {
    writeFileSync(join(dir, 'notes.diary'), 'shopping: milk, eggs');
    expect(await pressForMessage(first.page, 'Save now')).toEqual(['note', '0 notebooks saved to the folder; skipped notes.diary (not a Vellora backup file).']);
    expect(await pressForMessage(first.page, 'Save now')).toEqual(['note', '0 notebooks saved to the folder.']);
    expect(readFileSync(join(dir, 'notes.diary'), 'utf8')).toBe('shopping: milk, eggs');
  });

  it('gives a second computer every notebook without overwriting a file', async () => {
    const before = new Map(files().map((n) => [n, [readFileSync(join(dir, n), 'utf8'), statSync(join(dir, n)).mtimeMs]]));
    const second = await openProfile();
    try {
      const { page } = second;
      await page.getByRole('button', { name: 'Notebooks folder…' }).click();
      await page.evaluate((d) => (window.__host.pick = d), dir);
      const [kind, text] = await pressForMessage(page, 'Choose folder…');
      expect(kind).toBe('note');
      expect(text).toMatch(/^0 notebooks saved to the folder; 3 added from it \(.+\); skipped notes\.diary \(not a Vellora backup file\)\.$/);
      const ids = (await page.evaluate(() => window.__host.notebooks())).map((n) => n.id).sort();
      const mine = (await first.page.evaluate(() => window.__host.notebooks())).map((n) => n.id).sort();
      expect(ids).toEqual(mine);
      expect(new Map(files().map((n) => [n, [readFileSync(join(dir, n), 'utf8'), statSync(join(dir, n)).mtimeMs]]))).toEqual(before);
    } finally {
      await second.context.close();
    }
  });

  it('shows the problem while the folder cannot be reached, and loses nothing', async () => {
    const { page } = first;
    // Root passes every permission check, so the folder goes away as an
    // unplugged drive does; for anyone else it is shut with chmod.
    const away = join(base, 'unplugged');
    const asRoot = process.getuid?.() === 0;
    if (asRoot) renameSync(dir, away);
    else cpSync(dir, away, { recursive: true }), (await import('node:fs')).chmodSync(dir, 0);
    try {
      await page.evaluate((id) => window.__host.write(id, '<p>written while away</p>'), tripId);
      const [kind] = await pressForMessage(page, 'Save now');
      expect(kind).toBe('error');
      const alert = page.getByRole('alert');
      await expect.poll(() => alert.textContent()).toMatch(
        /^Vellora could not reach your Notebooks folder\. It may have been moved, renamed or deleted, or the drive may not be connected\. \(.+\) Your notebooks in Vellora are not affected\.Choose the folder again…$/,
      );
      mkdirSync(SHOTS, { recursive: true });
      await page.screenshot({ path: join(SHOTS, 'notebooks-folder-problem.png') });
    } finally {
      if (asRoot) renameSync(away, dir);
      else (await import('node:fs')).chmodSync(dir, 0o755), rmSync(away, { recursive: true, force: true });
    }
    expect(await pressForMessage(page, 'Save now')).toEqual(['note', '1 notebook saved to the folder.']);
    await expect.poll(() => page.getByRole('alert').count()).toBe(0);
    expect(fileOf('Travel (1).diary').pages[0].contentHTML).toBe('<p>written while away</p>');
    expect(files()).toEqual(['Recipes _ 2024.diary', 'Travel (1).diary', 'copied.diary', 'notes.diary']);
    expect(existsSync(join(base, 'unplugged'))).toBe(false);
    await first.context.close();
  });
});
