// @vitest-environment jsdom
import { Blob as NodeBlob } from 'node:buffer';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({
  desktop: true,
  pickSavePath: vi.fn<(path: string, filters: unknown) => Promise<string | null>>(),
  pickFolder: vi.fn<(title: string) => Promise<unknown>>(),
  callNativeCommand: vi.fn<(name: string, args: unknown, headers: unknown) => Promise<unknown>>(),
}));
vi.mock('../shell/native', () => ({
  isDesktopApp: () => shell.desktop,
  callNativeCommand: shell.callNativeCommand,
}));
vi.mock('../shell/shell-api', () => ({ pickSavePath: shell.pickSavePath, pickFolder: shell.pickFolder }));

import {
  BACKUP_FOLDER_TITLE,
  DOWNLOAD_URL_LIFETIME_MS,
  batchFileNames,
  joinFolderPath,
  saveBackupsToFolder,
  saveFileWithDialog,
} from './save-files';

// jsdom's Blob cannot be read back; the engines' can, as Node's can.
const file = () => new NodeBlob([new Uint8Array([123, 0, 255])]) as unknown as Blob;

beforeEach(() => {
  shell.desktop = true;
  shell.pickSavePath.mockReset();
  shell.pickFolder.mockReset();
  shell.callNativeCommand.mockReset().mockResolvedValue(null);
});

describe('saveFileWithDialog in the desktop app', () => {
  it('offers the name with one filter and writes the bytes raw to the chosen path', async () => {
    shell.pickSavePath.mockResolvedValue('/home/me/Reise nach Köln.diary');
    expect(await saveFileWithDialog(file(), 'Reise nach Köln.diary', 'diary')).toBe(true);
    expect(shell.pickSavePath).toHaveBeenCalledWith('Reise nach Köln.diary', [{ name: 'diary', extensions: ['diary'] }]);
    const [name, bytes, headers] = shell.callNativeCommand.mock.calls[0];
    expect(name).toBe('write_file_at');
    expect([...(bytes as Uint8Array)]).toEqual([123, 0, 255]);
    expect(headers).toEqual({ 'x-path': '/home/me/Reise nach Köln.diary' });
  });

  it('answers false and writes nothing when the dialog is cancelled', async () => {
    shell.pickSavePath.mockResolvedValue(null);
    expect(await saveFileWithDialog(file(), 'Notebook.diary', 'diary')).toBe(false);
    expect(shell.callNativeCommand).not.toHaveBeenCalled();
  });

  it('names a dialog that cannot open, and passes a write failure on unchanged', async () => {
    shell.pickSavePath.mockRejectedValue('Command dialog:save not allowed by ACL');
    await expect(saveFileWithDialog(file(), 'a.pdf', 'pdf')).rejects.toThrow(
      'Could not open the Save dialog: Command dialog:save not allowed by ACL',
    );
    shell.pickSavePath.mockResolvedValue('/full/disk/a.pdf');
    shell.callNativeCommand.mockRejectedValue('No space left on device');
    await expect(saveFileWithDialog(file(), 'a.pdf', 'pdf')).rejects.toBe('No space left on device');
  });
});

describe('saveFileWithDialog in a browser', () => {
  afterEach(() => vi.useRealTimers());

  it('downloads under the proposed name and releases the URL after its lifetime', async () => {
    shell.desktop = false;
    vi.useFakeTimers();
    const revoked: string[] = [];
    URL.createObjectURL = vi.fn(() => 'blob:temp-1');
    URL.revokeObjectURL = vi.fn((u: string) => void revoked.push(u));
    const clicked: { href: string; download: string }[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.getAttribute('href')!, download: this.download });
    });
    expect(await saveFileWithDialog(file(), 'Trip.pdf', 'pdf')).toBe(true);
    expect(clicked).toEqual([{ href: 'blob:temp-1', download: 'Trip.pdf' }]);
    vi.advanceTimersByTime(DOWNLOAD_URL_LIFETIME_MS - 1);
    expect(revoked).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(revoked).toEqual(['blob:temp-1']);
    expect(shell.pickSavePath).not.toHaveBeenCalled();
    click.mockRestore();
  });
});

describe('batch file names', () => {
  it.each([
    [
      ['Diary.diary', 'Diary.diary', 'Diary.diary'],
      ['Diary.diary', 'Diary (2).diary', 'Diary (3).diary'],
    ],
    [['a/b:c.diary'], ['a_b_c.diary']],
    [['\\*?"<>|.diary'], ['_______.diary']],
    [
      ['Trip.DIARY', 'Trip.DIARY'],
      ['Trip.DIARY', 'Trip (2).diary'],
    ],
    [
      ['Diary (2).diary', 'Diary.diary', 'Diary.diary'],
      ['Diary (2).diary', 'Diary.diary', 'Diary (3).diary'],
    ],
    [
      ['a/b.diary', 'a:b.diary'],
      ['a_b.diary', 'a_b (2).diary'],
    ],
    [
      ['Notes', 'Notes'],
      ['Notes', 'Notes (2).diary'],
    ],
    [
      ['Diary.diary', 'diary.diary'],
      ['Diary.diary', 'diary.diary'],
    ],
  ])('%j are written as %j', (names, expected) => {
    expect(batchFileNames(names)).toEqual(expected);
  });

  it.each([
    ['/home/me/Backups', '/home/me/Backups/x.diary'],
    ['C:\\Users\\me', 'C:\\Users\\me\\x.diary'],
    ['C:\\Users/me', 'C:\\Users/me/x.diary'],
    ['/', '/x.diary'],
    ['Backups', 'Backups/x.diary'],
  ])('joins %s with the name', (folder, path) => {
    expect(joinFolderPath(folder, 'x.diary')).toBe(path);
  });
});

describe('saveBackupsToFolder in the desktop app', () => {
  const backup = (name: string) => ({ name, blob: file() });
  const writtenPaths = () => shell.callNativeCommand.mock.calls.map(([, , headers]) => (headers as { 'x-path': string })['x-path']);

  it('asks for one folder and writes each file raw, one after the other', async () => {
    shell.pickFolder.mockResolvedValue('/home/me/Backups');
    let writing = 0;
    shell.callNativeCommand.mockImplementation(async (_name, bytes) => {
      expect(writing++).toBe(0);
      expect(bytes).toBeInstanceOf(Uint8Array);
      await new Promise((r) => setTimeout(r, 1));
      writing--;
      return null;
    });
    expect(await saveBackupsToFolder([backup('Diary.diary'), backup('Diary.diary'), backup('a/b:c.diary')])).toBe(3);
    expect(shell.pickFolder).toHaveBeenCalledWith(BACKUP_FOLDER_TITLE);
    expect(shell.callNativeCommand.mock.calls.every(([name]) => name === 'write_file_at')).toBe(true);
    expect(writtenPaths()).toEqual(['/home/me/Backups/Diary.diary', '/home/me/Backups/Diary (2).diary', '/home/me/Backups/a_b_c.diary']);
  });

  it.each([[null], [''], [['/a', '/b']]])('writes nothing and answers 0 for the folder answer %j', async (answer) => {
    shell.pickFolder.mockResolvedValue(answer);
    expect(await saveBackupsToFolder([backup('Diary.diary')])).toBe(0);
    expect(shell.callNativeCommand).not.toHaveBeenCalled();
  });

  it('stops at a failed write and passes its sentence on, keeping the files before it', async () => {
    shell.pickFolder.mockResolvedValue('/media/stick');
    shell.callNativeCommand.mockResolvedValueOnce(null).mockRejectedValueOnce('No space left on device');
    await expect(saveBackupsToFolder([backup('A.diary'), backup('B.diary'), backup('C.diary')])).rejects.toBe('No space left on device');
    expect(writtenPaths()).toEqual(['/media/stick/A.diary', '/media/stick/B.diary']);
  });
});

describe('saveBackupsToFolder in a browser', () => {
  it('downloads each file under its own name and counts them', async () => {
    shell.desktop = false;
    URL.createObjectURL = vi.fn(() => 'blob:temp');
    URL.revokeObjectURL = vi.fn();
    const names: string[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
    });
    expect(
      await saveBackupsToFolder([
        { name: 'A.diary', blob: file() },
        { name: 'B.diary', blob: file() },
      ]),
    ).toBe(2);
    expect(names).toEqual(['A.diary', 'B.diary']);
    expect(shell.pickFolder).not.toHaveBeenCalled();
    click.mockRestore();
  });
});
