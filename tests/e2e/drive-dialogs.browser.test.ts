// The three Drive dialogs in real Chromium with the shipped stylesheet,
// over the stand-in Drive server: sync with its summary, the full-Drive
// report and retry, the delete-forever choice, bringing a notebook back
// and finding duplicates. Screenshots go to build/screenshots.
import { mkdirSync } from 'node:fs';
import type { Server } from 'node:http';
import { resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { FOLDER_MIME, startDriveStandIn, type DriveStandIn } from '../standins/drive-standin';
import { buildFixtureHost, launchChromium, serveWebBuild } from './browser-harness';

const HOST_DIST = resolve('build/drive-host');
const SHOTS = resolve('build/screenshots');

let browser: Browser;
let served: { url: string; server: Server };
let drive: DriveStandIn;
let page: Page;

beforeAll(async () => {
  await buildFixtureHost('drive-host', HOST_DIST);
  served = await serveWebBuild(HOST_DIST);
  drive = await startDriveStandIn((t) => t === 'standin-access-token');
  browser = await launchChromium();
  mkdirSync(SHOTS, { recursive: true });
}, 180_000);

afterAll(async () => {
  await browser?.close();
  served?.server.close();
  await drive?.close();
});
afterEach(async () => {
  // A test that failed midway leaves no full Drive to the next.
  drive.storageFull = false;
  await page?.context().close();
});

async function open() {
  const context = await browser.newContext({ viewport: { width: 1000, height: 820 } });
  page = await context.newPage();
  await page.goto(`${served.url}?api=${encodeURIComponent(drive.apiBase)}&upload=${encodeURIComponent(drive.uploadBase)}`);
  await page.waitForFunction(() => !!window.__driveHost);
}

const dialog = (name: string) => page.getByRole('dialog', { name });
const button = (name: string) => page.getByRole('button', { name, exact: true });

describe('Drive dialogs', () => {
  it('syncs with a summary, reports a full Drive with Retry Sync, and holds the delete choice', async () => {
    drive.files.clear();
    await open();
    await page.evaluate(() => window.__driveHost.create('Diary'));
    await button('Google Drive backup…').click();
    const main = dialog('Google Drive');
    expect(await main.getByRole('heading').textContent()).toBe('Google Drive backup');
    await page.screenshot({ path: `${SHOTS}/drive-dialog-connected.png` });

    await button('Sync now').click();
    await expect.poll(() => main.innerText()).toContain('Synced. 0 notebooks brought from Drive, 1 backed up.');
    expect(await main.innerText()).toMatch(/Last synced .+\./);

    drive.storageFull = true;
    await page.evaluate(() => window.__driveHost.create('Work'));
    await button('Sync now').click();
    await expect.poll(() => main.getByRole('alert').count()).toBe(1);
    expect(await main.getByRole('alert').innerText()).toContain('Google Drive storage is full');
    expect(await main.locator('p.error-text').count()).toBe(2);
    await page.screenshot({ path: `${SHOTS}/drive-dialog-storage-full.png` });
    drive.storageFull = false;
    await button('Retry Sync').click();
    await expect.poll(() => main.getByRole('alert').count()).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem('qv:drive:storageFull'))).toBeNull();

    await page.getByLabel('Also delete it from Drive').check();
    expect(await main.locator('.drive-confirm').innerText()).toContain('Moving a notebook to Trash never touches Drive.');
    await page.screenshot({ path: `${SHOTS}/drive-dialog-delete-confirm.png` });
    await button('Cancel').click();
    expect(await page.getByLabel('Keep its backup in Drive (safest)').isChecked()).toBe(true);
    await page.getByLabel('Also delete it from Drive').check();
    await button('Yes, also delete from Drive').click();
    expect(await page.evaluate(() => localStorage.getItem('qv:drive:deleteRemote'))).toBe('1');

    await button('Disconnect').click();
    expect(await main.innerText()).toContain('Disconnected. Copies already in Drive are kept.');
    expect(await button('Connect Google Drive').isEnabled()).toBe(true);
  });

  it('names a Drive copy it cannot restore after Sync now, and still backs up the notebooks here', async () => {
    drive.files.clear();
    await open();
    await page.evaluate(() => window.__driveHost.create('Diary'));
    await button('Google Drive backup…').click();
    const main = dialog('Google Drive');
    await button('Sync now').click();
    await expect.poll(() => main.innerText()).toContain('1 backed up.');
    // Another computer, on a later version of the app, put a notebook up.
    const folder = [...drive.files.values()].find((f) => f.mimeType === FOLDER_MIME)!;
    const later = { format: 'quillet-backup', version: 2, notebook: { id: 'nb-later-0001', title: 'Élsewhere' }, pages: [] };
    drive.put({
      name: 'Élsewhere.diary',
      mimeType: 'application/json',
      parents: [folder.id],
      appProperties: { nbId: 'nb-later-0001', stamp: '1', title: 'Élsewhere' },
      content: Buffer.from(JSON.stringify(later)),
    });
    await page.evaluate(() => window.__driveHost.create('Work'));
    drive.storageFull = true;
    await button('Sync now').click();
    await expect.poll(() => main.getByRole('alert').count()).toBe(1);
    drive.storageFull = false;

    await button('Retry Sync').click();
    await expect
      .poll(() => main.innerText())
      .toContain(
        'Could not restore “Élsewhere” from Google Drive. This backup was made by an unsupported version. The next sync tries it again.',
      );
    const backups = [...drive.files.values()].filter((f) => f.mimeType !== FOLDER_MIME);
    expect(backups.map((f) => f.appProperties?.title).sort()).toEqual(['Diary', 'Work', 'Élsewhere']);
    expect(await page.evaluate(() => window.__driveHost.titles())).toEqual(['Diary', 'Work']);
    expect(await main.getByRole('alert').count()).toBe(0);
    expect(await button('Sync now').isEnabled()).toBe(true);
    await page.screenshot({ path: `${SHOTS}/drive-dialog-left-out.png` });
  });

  it('brings back a Drive-only notebook and finds duplicates here and in Drive', async () => {
    drive.files.clear();
    await open();
    await page.evaluate(async () => {
      await window.__driveHost.create('Trip', '<p>same</p>');
      await window.__driveHost.create('Trip (1)', '<p>same</p>');
    });
    await button('Google Drive backup…').click();
    await button('Sync now').click();
    await expect.poll(() => dialog('Google Drive').innerText()).toContain('2 backed up.');
    // Make one Drive file another computer's notebook, not on this one.
    for (const f of drive.files.values()) {
      if (f.appProperties?.title === 'Trip (1)') f.appProperties = { ...f.appProperties, nbId: 'nb-elsewhere-01', title: 'Trip elsewhere' };
    }

    await button('Bring back from Drive…').click();
    const recover = dialog('Bring back from Drive');
    await expect.poll(() => recover.getByRole('list').count()).toBe(1);
    expect(await button('Bring back selected (0)').isDisabled()).toBe(true);
    expect(await recover.innerText()).toMatch(/Trip elsewhere · saved /);
    await page.screenshot({ path: `${SHOTS}/drive-recover.png` });
    await button('Bring back everything (1)').click();
    await expect.poll(() => recover.count()).toBe(0);
    expect(await dialog('Google Drive').innerText()).toContain('Brought back 1 notebook from Drive.');

    await button('Find duplicates…').click();
    const dupes = dialog('Find duplicates');
    await expect.poll(() => dupes.getByRole('list').count()).toBe(1);
    const local = dupes.getByRole('list', { name: 'Duplicate notebooks on this computer' });
    expect(await local.innerText()).toMatch(/^Keep\s*Trip · 2 pages/);
    expect(await page.getByLabel('Remove Trip (1)', { exact: true }).isChecked()).toBe(true);
    await button('Check my Drive folder').click();
    await expect.poll(() => dupes.getByRole('list', { name: 'Duplicate notebooks in Google Drive' }).count()).toBe(1);
    await page.screenshot({ path: `${SHOTS}/drive-duplicates.png` });

    await button('Move 2 ticked to the Trash…').click();
    await button('Yes, move to the Trash').click();
    await expect
      .poll(() => dupes.getByRole('status').textContent())
      .toBe('Moved 2 notebooks to the Trash. You can restore them from Menu → Trash.');
    await expect.poll(() => dupes.innerText()).toContain('No duplicates here.');
  });
});
