import 'fake-indexeddb/auto';
import './test-support/folder-window';
import './test-support/dom-window';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { db } from '../data/db';
import { clearDatabase, notebook, page } from '../data/test-support/fixtures';
import { deleteNotebookForever, trashNotebook } from '../data/store';
import { chooseNotebooksFolder, FOLDER_ACCESS_LOST, FOLDER_ONLY_IN_DESKTOP, FOLDER_UNREACHABLE, setNotebooksFolder } from './folder-access';
import { replaceFolderCommands, type FolderCommands } from './folder-commands';
import { syncNotebooksFolder } from './folder-schedule';
import { runFolderSync } from './folder-sync';
import { FOLDER_MANIFEST_KEY, FOLDER_PATH_KEY, folderProblem, notebooksFolderPath, readManifest } from './folder-state';
import { backupOf } from './test-support/backup-fixtures';
import { FakeFolders } from './test-support/fake-folder';

const DIR = '/home/zoë/Notebooks (synced)';
let fake: FakeFolders;

beforeEach(() => {
  window.localStorage.clear();
  fake = new FakeFolders();
  replaceFolderCommands(fake);
  fake.folder(DIR);
  setNotebooksFolder(DIR);
});
afterEach(clearDatabase);

let made = 0;
async function store(title: string, over: Parameters<typeof notebook>[0] = {}) {
  // Ids long enough for a restore to take over.
  const nb = notebook({ id: `local-notebook-${++made}`, title, updatedAt: 1000, ...over });
  await db.notebooks.add(nb);
  return nb;
}

/** A backup file's text for a notebook id and title. */
const backupText = (id: string, title: string, pages: unknown[] = []) => JSON.stringify(backupOf({ id, title }, pages));
const fileIdOf = (name: string, dir = DIR) => JSON.parse(fake.text(dir, name)!).notebook.id as string;

/** Runs once and moves the clock on, so later writes get a later time. */
async function run() {
  const result = await syncNotebooksFolder();
  fake.now += 10;
  return result;
}

describe('writing notebooks to the folder', () => {
  it('writes one file per notebook outside the Trash, then nothing until one changes', async () => {
    const trip = await store('Trip');
    await store('a/b: c');
    await store('Gone', { deletedAt: 5 });
    await db.pages.add(page(trip.id, 1, { contentHTML: '<p>day one</p>', updatedAt: 2000 }));

    expect(await run()).toEqual({ written: 2, added: [], skipped: [], failed: [] });
    expect(fake.names(DIR)).toEqual(['Trip.diary', 'a_b_ c.diary']);
    expect(JSON.parse(fake.text(DIR, 'Trip.diary')!).pages[0].contentHTML).toBe('<p>day one</p>');
    expect(readManifest().files[trip.id]).toEqual({ name: 'Trip.diary', stamp: 2000 });

    fake.resetCounts();
    expect(await run()).toEqual({ written: 0, added: [], skipped: [], failed: [] });
    expect(fake.counts).toEqual({ lists: 2, reads: 0, writes: 0, removes: 0 });

    await db.pages.update((await db.pages.toArray())[0].id, { contentHTML: '<p>day two</p>', updatedAt: 3000 });
    expect((await run()).written).toBe(1);
    expect(fake.counts).toMatchObject({ reads: 0, writes: 1 });
    expect(JSON.parse(fake.text(DIR, 'Trip.diary')!).pages[0].contentHTML).toBe('<p>day two</p>');
  });

  it('renames by writing the new name, then removing the old', async () => {
    const trip = await store('Trip');
    const walk = await store('Walk');
    fake.put(DIR, 'Hike.diary', 'not a backup');
    await run();
    await db.notebooks.update(trip.id, { title: 'Travel', updatedAt: 5000 });
    await db.notebooks.update(walk.id, { title: 'Hike', updatedAt: 5000 });
    fake.resetCounts();
    expect((await run()).written).toBe(2);
    expect(fake.names(DIR)).toEqual(['Hike (1).diary', 'Hike.diary', 'Travel.diary']);
    expect(fake.text(DIR, 'Hike.diary')).toBe('not a backup');
    expect(fake.calls.filter((c) => c !== 'list_diaries')).toEqual(['write_file_at', 'remove_diary', 'write_file_at', 'remove_diary']);
    expect(fileIdOf('Travel.diary')).toBe(trip.id);
  });

  it('writes a file the user deleted under the next name, and keeps that name while the title fits', async () => {
    const nb = await store('Trip');
    await run();
    fake.folder(DIR).delete('Trip.diary');
    expect((await run()).written).toBe(1);
    // The manifest still holds the deleted name, so the next free one is taken.
    expect(fake.names(DIR)).toEqual(['Trip (1).diary']);

    await db.notebooks.update(nb.id, { updatedAt: 6000 });
    expect((await run()).written).toBe(1);
    expect(fake.names(DIR)).toEqual(['Trip (1).diary']);
    expect(readManifest().files[nb.id].name).toBe('Trip (1).diary');
  });

  it('leaves the file of a notebook in the Trash or deleted for good', async () => {
    const kept = await store('Kept');
    const gone = await store('Gone');
    await run();
    await trashNotebook(kept.id);
    await deleteNotebookForever(gone.id);
    fake.resetCounts();
    expect((await run()).written).toBe(0);
    expect(fake.names(DIR)).toEqual(['Gone.diary', 'Kept.diary']);
    expect(fake.counts.reads).toBe(0);
  });
});

describe('adding notebooks from the folder', () => {
  it('adds a foreign backup with its id, once, and does not write it back', async () => {
    fake.put(DIR, 'From laptop.diary', backupText('laptop-notebook-1', 'Trip', [{ title: 'p', contentHTML: '<p>x</p>' }]));
    await store('Trip');
    const result = await run();
    expect(result).toEqual({ written: 1, added: ['Trip (1)'], skipped: [], failed: [] });
    const added = await db.notebooks.get('laptop-notebook-1');
    expect(added?.title).toBe('Trip (1)');
    expect(readManifest().files['laptop-notebook-1'].name).toBe('From laptop.diary');

    fake.resetCounts();
    expect(await run()).toEqual({ written: 0, added: [], skipped: [], failed: [] });
    expect(fake.counts.reads).toBe(0);
  });

  it('reads a file that starts with a byte-order mark as a restore does', async () => {
    const own = await store('Mine');
    fake.put(DIR, 'bom-new.diary', '\ufeff' + backupText('bom-notebook-1', 'Edited elsewhere'));
    fake.put(DIR, 'bom-known.diary', '\ufeff' + backupText(own.id, 'Mine'));
    const result = await run();
    expect(result.added).toEqual(['Edited elsewhere']);
    expect(result.skipped).toEqual([]);
    // The known notebook's file is ignored, not added a second time under a new id.
    expect(await db.notebooks.count()).toBe(2);
  });

  it('reports a file that is not a backup once, and again only after it changed', async () => {
    fake.put(DIR, 'notes.diary', 'hello');
    fake.put(DIR, 'old.diary', JSON.stringify({ ...backupOf({ id: 'old-version-1' }), version: 2 }));
    expect((await run()).skipped).toEqual(['notes.diary', 'old.diary']);
    fake.resetCounts();
    expect((await run()).skipped).toEqual([]);
    expect(fake.counts.reads).toBe(0);

    fake.put(DIR, 'notes.diary', 'hello again', fake.now);
    expect((await run()).skipped).toEqual(['notes.diary']);
    expect(fake.names(DIR)).toEqual(['notes.diary', 'old.diary']);
  });

  it('never adds, reports, changes or removes a file of a notebook it holds', async () => {
    const nb = await store('Trip');
    const copy = backupText(nb.id, 'Old title');
    fake.put(DIR, 'copy of trip.DIARY', copy);
    expect(await run()).toMatchObject({ added: [], skipped: [] });
    await db.notebooks.update(nb.id, { title: 'Renamed', updatedAt: 9000 });
    await run();
    expect(fake.text(DIR, 'copy of trip.DIARY')).toBe(copy);
    expect(await db.notebooks.count()).toBe(1);
  });

  it('numbers the second of two new files of one title, then renames its file on its first change', async () => {
    fake.put(DIR, 'Trip.diary', backupText('first-trip-01', 'Trip'));
    fake.put(DIR, 'Trip copy.diary', backupText('second-trip-1', 'Trip'));
    expect((await run()).added).toEqual(['Trip', 'Trip (1)']);
    await db.notebooks.update('second-trip-1', { updatedAt: Date.now() + 60_000 });
    await run();
    expect(fake.names(DIR)).toEqual(['Trip (1).diary', 'Trip.diary']);
    expect(fileIdOf('Trip (1).diary')).toBe('second-trip-1');
  });

  it('adds every notebook on a computer that has none, and writes none back', async () => {
    fake.put(DIR, 'A.diary', backupText('notebook-a-01', 'A'));
    fake.put(DIR, 'B.diary', backupText('notebook-b-01', 'B'));
    fake.put(DIR, 'A again.diary', backupText('notebook-a-01', 'A'));
    expect(await run()).toEqual({ written: 0, added: ['A', 'B'], skipped: [], failed: [] });
    expect((await db.notebooks.toArray()).map((n) => n.id)).toEqual(['notebook-a-01', 'notebook-b-01']);
  });

  it('after stopping and choosing the same folder, writes every notebook again beside its old file', async () => {
    const nb = await store('Trip');
    const gone = await store('Gone');
    await run();
    await deleteNotebookForever(gone.id);
    setNotebooksFolder('');
    setNotebooksFolder(DIR);
    const result = await run();
    expect(result).toMatchObject({ written: 1, added: ['Gone'] });
    expect(await db.notebooks.get(gone.id)).toBeDefined();
    expect(fake.names(DIR)).toEqual(['Gone.diary', 'Trip (1).diary', 'Trip.diary']);
    expect(fileIdOf('Trip (1).diary')).toBe(nb.id);
  });
});

describe('problems', () => {
  it('stops at a folder that cannot be listed, stores nothing, and says why', async () => {
    await store('Trip');
    const before = window.localStorage.getItem(FOLDER_MANIFEST_KEY);
    fake.unlistable.add(DIR);
    await expect(syncNotebooksFolder()).rejects.toBe('Could not read the folder: Permission denied (os error 13)');
    expect(folderProblem()).toBe(`${FOLDER_UNREACHABLE} (Could not read the folder: Permission denied (os error 13))`);
    expect(window.localStorage.getItem(FOLDER_MANIFEST_KEY)).toBe(before);
    expect(fake.counts.writes).toBe(0);
    expect(notebooksFolderPath()).toBe(DIR);

    fake.unlistable.delete(DIR);
    expect((await run()).written).toBe(1);
    expect(folderProblem()).toBe('');
  });

  it('reports a notebook it could not write and writes it once the folder takes writes again', async () => {
    await store('Trip');
    fake.unwritable.add(DIR);
    expect(await run()).toEqual({ written: 0, added: [], skipped: [], failed: ['Trip'] });
    expect(readManifest().files).toEqual({});
    fake.unwritable.delete(DIR);
    expect((await run()).written).toBe(1);
    expect(fake.names(DIR)).toEqual(['Trip.diary']);
  });

  it('shows a problem while the folder takes no writes, and clears it once it takes them again', async () => {
    await store('Trip');
    fake.unwritable.add(DIR);
    await run();
    expect(folderProblem()).not.toBe('');
    fake.unwritable.delete(DIR);
    await run();
    expect(folderProblem()).toBe('');
  });

  it.each([
    [['Trip'], '“Trip”', 'Trip.diary'],
    [['Trip', 'Walk', 'Garden'], '3 notebooks', 'Trip.diary'],
  ])('names what could not be written, and why: %j', async (titles, what, firstFile) => {
    for (const title of titles) await store(title);
    fake.unwritable.add(DIR);
    expect((await run()).failed).toHaveLength(titles.length);
    expect(folderProblem()).toBe(
      `Vellora could not save ${what} to your Notebooks folder. It may be full or read-only. ` +
        `(Could not write ${DIR}/${firstFile}: Permission denied (os error 13))`,
    );
  });

  it('does nothing outside the desktop app', async () => {
    await store('Trip');
    fake.desktop = false;
    expect(await run()).toEqual({ written: 0, added: [], skipped: [], failed: [] });
    expect(fake.calls).toEqual([]);
    await expect(chooseNotebooksFolder()).rejects.toThrow(FOLDER_ONLY_IN_DESKTOP);
  });
});

describe('a run that outlives its folder', () => {
  it('stores no manifest and writes no more once another folder is chosen', async () => {
    const OTHER = '/media/usb/Notebooks';
    fake.folder(OTHER);
    await store('One');
    await store('Two');
    let open!: () => void;
    fake.writeGate = new Promise((r) => (open = r));
    const stale = syncNotebooksFolder();
    await fake.untilWriteWaits();
    setNotebooksFolder(OTHER);
    open();
    fake.writeGate = null;
    await stale;
    expect(readManifest()).toEqual({ files: {}, seen: {} });
    expect(fake.names(DIR)).toEqual(['One.diary']);
    expect(fake.names(OTHER)).toEqual([]);

    expect((await run()).written).toBe(2);
    expect(fake.names(OTHER)).toEqual(['One.diary', 'Two.diary']);
  });

  it('stores nothing after the folder was stopped', async () => {
    await store('One');
    let open!: () => void;
    fake.writeGate = new Promise((r) => (open = r));
    const stale = syncNotebooksFolder();
    await fake.untilWriteWaits();
    setNotebooksFolder('');
    open();
    await stale;
    expect(window.localStorage.getItem(FOLDER_PATH_KEY)).toBeNull();
    expect(readManifest()).toEqual({ files: {}, seen: {} });
  });
});

describe('a run the app quits in the middle of', () => {
  /** Starts a run that hangs as the window closes: after its writes, while it lists the folder again. */
  async function runUntilQuit() {
    let lists = 0;
    const closing: FolderCommands = {
      available: () => true,
      pickFolder: () => fake.pickFolder(),
      reveal: () => fake.reveal(),
      call: <T>(name: string, args?: Parameters<FolderCommands['call']>[1], headers?: Record<string, string>) =>
        name === 'list_diaries' && ++lists === 2 ? new Promise<T>(() => {}) : fake.call<T>(name, args, headers),
    };
    replaceFolderCommands(closing);
    void runFolderSync();
    while (lists < 2) await new Promise((r) => setTimeout(r, 5));
    // The next start: a fresh page, the same folder and database.
    replaceFolderCommands(fake);
    fake.now += 10;
  }

  it('gives no second file, at the next start, to the notebooks it wrote before the quit', async () => {
    await store('One');
    await store('Two');
    await runUntilQuit();
    expect(fake.names(DIR)).toEqual(['One.diary', 'Two.diary']);
    await runFolderSync();
    expect(fake.names(DIR)).toEqual(['One.diary', 'Two.diary']);
  });

  it('does not write back, at the next start, a notebook it added from a file before the quit', async () => {
    fake.put(DIR, 'From laptop.diary', backupText('laptop-notebook-1', 'Trip'));
    await runUntilQuit();
    expect(await db.notebooks.get('laptop-notebook-1')).toBeDefined();
    expect(await runFolderSync()).toEqual({ written: 0, added: [], skipped: [], failed: [] });
    expect(fake.names(DIR)).toEqual(['From laptop.diary']);
  });

  it('stores the manifest of the next completed run in place of what was recorded before the quit', async () => {
    const one = await store('One');
    await runUntilQuit();
    await db.notebooks.update(one.id, { updatedAt: 7000 });
    expect((await runFolderSync()).written).toBe(1);
    expect(readManifest().files).toEqual({ [one.id]: { name: 'One.diary', stamp: 7000 } });
    expect(Object.keys(window.localStorage).filter((k) => k.startsWith('qv:folder:') && k !== FOLDER_PATH_KEY)).toEqual([
      FOLDER_MANIFEST_KEY,
    ]);
  });
});

describe('folder access', () => {
  it('gives "" and changes nothing when the picker is cancelled', async () => {
    fake.picked = null;
    expect(await chooseNotebooksFolder()).toBe('');
    expect(notebooksFolderPath()).toBe(DIR);
  });

  it('follows a sandboxed folder that moved, keeping what it knows of it', async () => {
    const MOVED = '/home/zoë/Moved';
    const nb = await store('Trip');
    fake.bookmarks.create = (path) => `bm:${path}`;
    fake.picked = DIR;
    expect(await chooseNotebooksFolder()).toBe(DIR);
    setNotebooksFolder(DIR);
    await run();
    // A new page load, the folder moved meanwhile.
    const { setOpenedFolderPath } = await import('./folder-state');
    setOpenedFolderPath(null);
    fake.folders.set(MOVED, fake.folders.get(DIR)!);
    fake.folders.delete(DIR);
    fake.bookmarks.open = (bookmark) => (bookmark === `bm:${DIR}` ? { path: MOVED, refreshedBookmark: null } : null);
    fake.resetCounts();
    expect((await run()).written).toBe(0);
    expect(notebooksFolderPath()).toBe(MOVED);
    expect(readManifest().files[nb.id].name).toBe('Trip.diary');
    expect(JSON.parse(window.localStorage.getItem('qv:folder:bookmark')!)).toEqual({ forPath: MOVED, data: `bm:${DIR}` });
  });

  it('says the access is lost when the saved access no longer opens', async () => {
    fake.bookmarks.create = () => 'bm';
    fake.bookmarks.open = () => {
      throw 'That folder can no longer be found. Please choose it again.';
    };
    fake.picked = DIR;
    await chooseNotebooksFolder();
    const { setOpenedFolderPath } = await import('./folder-state');
    setOpenedFolderPath(null);
    await expect(syncNotebooksFolder()).rejects.toThrow();
    expect(folderProblem()).toBe(`${FOLDER_ACCESS_LOST} (That folder can no longer be found. Please choose it again.)`);
  });
});
