import 'fake-indexeddb/auto';
import './test-support/folder-window';
import './test-support/dom-window';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { db } from '../data/db';
import { clearDatabase, notebook, page } from '../data/test-support/fixtures';
import { setNotebooksFolder } from './folder-access';
import { replaceFolderCommands } from './folder-commands';
import { scheduleFolderSync, startFolderSyncOnLaunch, syncNotebooksFolder } from './folder-schedule';
import { FakeFolders } from './test-support/fake-folder';

const DIR = '/home/user/Notebooks';
let fake: FakeFolders;
const runs = () => fake.counts.lists / 2;

beforeEach(() => {
  window.localStorage.clear();
  fake = new FakeFolders();
  fake.folder(DIR);
  replaceFolderCommands(fake);
  setNotebooksFolder(DIR);
  // Only the engine's timers are faked; the IndexedDB stand-in keeps its own.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});
afterEach(async () => {
  vi.useRealTimers();
  await clearDatabase();
});

/** Lets the clock run on by `ms`, settling the database work each timer starts. */
async function advance(ms: number) {
  await vi.advanceTimersByTimeAsync(ms);
  for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
}

it('runs 4 s after launch and again 6 s after, then once 6 s after the last of a burst of edits', async () => {
  const nb = notebook({ id: 'burst-notebook-1', title: 'Burst' });
  await db.notebooks.add(nb);
  await db.pages.add(page(nb.id, 1, { id: 'burst-page-1' }));
  startFolderSyncOnLaunch();
  await advance(3900);
  expect(runs()).toBe(0);
  await advance(200);
  expect(runs()).toBe(1);
  await advance(2000);
  expect(runs()).toBe(2);
  expect(fake.counts.writes).toBe(1);

  for (let s = 1; s <= 20; s++) {
    await db.pages.update('burst-page-1', { contentHTML: `<p>${s}</p>`, updatedAt: 10_000 + s });
    await advance(1000);
  }
  expect(runs()).toBe(2);
  await advance(4900); // 5.9 s after the last edit
  expect(runs()).toBe(2);
  await advance(200);
  expect(runs()).toBe(3);
  expect(fake.counts.writes).toBe(2);
  expect(fake.text(DIR, 'Burst.diary')).toContain('<p>20</p>');
});

it('schedules nothing while no folder is chosen', async () => {
  setNotebooksFolder('');
  scheduleFolderSync();
  await db.notebooks.add(notebook({ title: 'Quiet' }));
  await advance(30_000);
  expect(fake.calls).toEqual([]);
});

it('gives every call made during a run the one rerun queued behind it', async () => {
  await db.notebooks.add(notebook({ id: 'queued-notebook-1', title: 'Queued' }));
  vi.useRealTimers();
  let open!: () => void;
  fake.writeGate = new Promise((r) => (open = r));
  const first = syncNotebooksFolder();
  await fake.untilWriteWaits();
  const calls = [syncNotebooksFolder(), syncNotebooksFolder(), syncNotebooksFolder()];
  expect(calls[1]).toBe(calls[0]);
  expect(calls[2]).toBe(calls[0]);
  await db.notebooks.update('queued-notebook-1', { updatedAt: Date.now() + 60_000 });
  fake.writeGate = null;
  open();
  expect((await first).written).toBe(1);
  const results = await Promise.all(calls);
  expect(results[0]).toEqual({ written: 1, added: [], skipped: [], failed: [] });
  expect(results.every((r) => r === results[0])).toBe(true);
  expect(runs()).toBe(2);
  // Nothing is left in flight: the next call is a run of its own.
  expect((await syncNotebooksFolder()).written).toBe(0);
  expect(runs()).toBe(3);
});

it('starts a fresh run after one that had nothing to wait for', async () => {
  fake.desktop = false;
  await syncNotebooksFolder();
  fake.desktop = true;
  await db.notebooks.add(notebook({ title: 'After' }));
  vi.useRealTimers();
  expect((await syncNotebooksFolder()).written).toBe(1);
});
