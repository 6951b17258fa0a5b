// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { Blob as NodeBlob } from 'node:buffer';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/db';
import { clearDatabase, notebook } from '../data/test-support/fixtures';
import { FOLDER_UNREACHABLE, setNotebooksFolder } from './folder-access';
import { replaceFolderCommands } from './folder-commands';
import { syncNotebooksFolder } from './folder-schedule';
import { folderProblem, readManifest, setFolderProblem } from './folder-state';
import { NotebooksFolderDialog } from './NotebooksFolderDialog';
import { FakeFolders } from './test-support/fake-folder';

// jsdom's Blob cannot give its bytes back; the backup builder's must.
globalThis.Blob = NodeBlob as unknown as typeof Blob;

const DIR = '/home/user/Notebooks';
const OTHER = '/media/usb/Notebooks';
let fake: FakeFolders;
let messages: [string, string][];
let closed: number;

beforeEach(() => {
  window.localStorage.clear();
  fake = new FakeFolders();
  fake.folder(DIR);
  fake.folder(OTHER);
  replaceFolderCommands(fake);
  messages = [];
  closed = 0;
});
afterEach(async () => {
  cleanup();
  setNotebooksFolder('');
  await clearDatabase();
});

function open() {
  render(<NotebooksFolderDialog onClose={() => closed++} onMessage={(kind, text) => messages.push([kind, text])} />);
}

const buttons = () => screen.queryAllByRole('button').map((b) => b.textContent);
const alertBlock = () => screen.queryByRole('alert');
const pathBox = () => document.querySelector('.folder-path');

async function press(name: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name }));
  });
}

/** Waits until the queued work of an action has settled. */
async function settle() {
  await act(async () => {
    for (let i = 0; i < 30; i++) await new Promise((r) => setTimeout(r, 1));
  });
}

describe('NotebooksFolderDialog', () => {
  it('offers only the choice of a folder until one is chosen', () => {
    open();
    expect(screen.getByRole('dialog', { name: 'Notebooks folder' }).className).toBe('modal');
    expect(pathBox()?.textContent).toBe('No folder chosen yet.');
    expect(buttons()).toEqual(['Close', 'Choose folder…']);
  });

  it.each([
    [DIR, 'It broke.', true],
    ['', 'It broke.', false],
    [DIR, '', false],
  ])('with path %j and problem %j shows the alert: %s', (path, problem, shown) => {
    if (path) setNotebooksFolder(path);
    setFolderProblem(problem);
    open();
    expect(alertBlock() !== null).toBe(shown);
    if (shown) {
      expect(alertBlock()?.textContent).toContain('It broke. Your notebooks in Vellora are not affected.');
      expect(buttons()).toEqual(['Choose the folder again…', 'Close', 'Show in Files', 'Stop using this folder', 'Save now', 'Change folder…']);
    }
  });

  it('chooses a folder, runs, reports the run, and is busy only after the picker closed', async () => {
    await db.notebooks.add(notebook({ id: 'dialog-notebook-1', title: 'Trip' }));
    open();
    fake.picked = null;
    await press('Choose folder…');
    expect(messages).toEqual([]);
    expect(pathBox()?.textContent).toBe('No folder chosen yet.');

    let release!: () => void;
    fake.writeGate = new Promise((r) => (release = r));
    fake.picked = DIR;
    await press('Choose folder…');
    await act(() => fake.untilWriteWaits());
    expect(screen.getByRole('button', { name: 'Working…' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Save now' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Show in Files' })).toHaveProperty('disabled', false);
    expect(pathBox()?.textContent).toBe(DIR);
    expect(pathBox()?.getAttribute('title')).toBe(DIR);
    fake.writeGate = null;
    release();
    await settle();
    expect(messages).toEqual([['note', '1 notebook saved to the folder.']]);
    expect(fake.names(DIR)).toEqual(['Trip.diary']);

    // The same folder again keeps what is known of it: nothing is written twice.
    await press('Change folder…');
    await settle();
    expect(readManifest().files['dialog-notebook-1']?.name).toBe('Trip.diary');
    expect(messages[1]).toEqual(['note', '0 notebooks saved to the folder.']);
  });

  it('shows a background run failing, and clears it when a later run completes', async () => {
    setNotebooksFolder(DIR);
    open();
    fake.unlistable.add(DIR);
    await act(() => syncNotebooksFolder().catch(() => {}));
    expect(alertBlock()?.textContent).toBe(
      `${FOLDER_UNREACHABLE} (Could not read the folder: Permission denied (os error 13)) Your notebooks in Vellora are not affected.Choose the folder again…`,
    );
    fake.unlistable.delete(DIR);
    await press('Save now');
    await settle();
    expect(alertBlock()).toBeNull();
    expect(messages).toEqual([['note', '0 notebooks saved to the folder.']]);
  });

  it('reports a failed save with the error itself', async () => {
    setNotebooksFolder(DIR);
    open();
    fake.unlistable.add(DIR);
    await press('Save now');
    await settle();
    expect(messages).toEqual([['error', 'Could not read the folder: Permission denied (os error 13)']]);
    expect(folderProblem()).not.toBe('');
  });

  it('reports the rerun when saving during a background run', async () => {
    await db.notebooks.add(notebook({ id: 'dialog-notebook-2', title: 'Walk' }));
    setNotebooksFolder(DIR);
    open();
    let release!: () => void;
    fake.writeGate = new Promise((r) => (release = r));
    const background = syncNotebooksFolder();
    await act(() => fake.untilWriteWaits());
    await press('Save now');
    await db.notebooks.update('dialog-notebook-2', { title: 'Walk', updatedAt: Date.now() + 60_000 });
    fake.writeGate = null;
    release();
    expect((await background).written).toBe(1);
    await settle();
    expect(messages).toEqual([['note', '1 notebook saved to the folder.']]);
    expect(fake.counts.lists).toBe(4);
  });

  it('stops using the folder without a question, leaving its files', async () => {
    setNotebooksFolder(DIR);
    setFolderProblem('It broke.');
    fake.put(DIR, 'Trip.diary', '{}');
    open();
    await press('Stop using this folder');
    expect(buttons()).toEqual(['Close', 'Choose folder…']);
    expect(alertBlock()).toBeNull();
    expect(pathBox()?.textContent).toBe('No folder chosen yet.');
    expect(fake.names(DIR)).toEqual(['Trip.diary']);
    expect(messages).toEqual([]);
  });

  it('says so when the folder cannot be shown', async () => {
    setNotebooksFolder(DIR);
    fake.reveal = vi.fn(() => Promise.reject('gone'));
    open();
    await press('Show in Files');
    await settle();
    expect(fake.reveal).toHaveBeenCalledWith(DIR);
    expect(messages).toEqual([['error', 'Could not open the folder. It may have been moved or deleted.']]);
  });

  it('closes on its backdrop and its Close button, not on a click inside', async () => {
    open();
    fireEvent.click(screen.getByRole('dialog'));
    expect(closed).toBe(0);
    fireEvent.click(screen.getByRole('presentation'));
    await press('Close');
    expect(closed).toBe(2);
  });

  it('outside the desktop app shows the heading, one sentence and Close', () => {
    fake.desktop = false;
    setNotebooksFolder(DIR);
    open();
    expect(screen.getByRole('heading').textContent).toBe('Notebooks folder');
    expect(screen.getByRole('dialog').querySelectorAll('p')).toHaveLength(1);
    expect(screen.getByRole('dialog').textContent).toContain('Choosing a notebooks folder is available in the desktop app.');
    expect(buttons()).toEqual(['Close']);
  });
});
