import { describe, expect, it, vi } from 'vitest';
import { saveNotebookBackupFile } from './notebook-backup';

describe('saveNotebookBackupFile', () => {
  const blob = new Blob(['{}']);

  it.each([
    ['the file was saved', () => Promise.resolve(true), 'Backup saved.'],
    ['the dialog was cancelled', () => Promise.resolve(false), null],
    ['the write failed with a sentence', () => Promise.reject('No space left on device'), 'No space left on device'],
    ['the dialog failed', () => Promise.reject(new Error('Could not open the Save dialog: busy')), 'Could not open the Save dialog: busy'],
    ['the failure says nothing', () => Promise.reject(new Error('')), 'Backup failed'],
  ])('when %s the message is %j', async (_case, save, message) => {
    const port = { buildBackup: vi.fn(async () => blob), saveFileWithDialog: vi.fn(save) };
    expect(await saveNotebookBackupFile({ id: 'nb-1', title: 'Trip to Köln' }, port)).toBe(message);
    expect(port.buildBackup).toHaveBeenCalledWith('nb-1');
    expect(port.saveFileWithDialog).toHaveBeenCalledWith(blob, 'Trip to Köln.diary', 'diary');
  });

  it('shows a failed build and offers no Save dialog', async () => {
    const port = { buildBackup: vi.fn(() => Promise.reject(undefined)), saveFileWithDialog: vi.fn(async () => true) };
    expect(await saveNotebookBackupFile({ id: 'nb-1', title: 'A' }, port)).toBe('Backup failed');
    expect(port.saveFileWithDialog).not.toHaveBeenCalled();
  });

  it.each([
    ['', 'Notebook.diary'],
    ['a/b', 'a/b.diary'],
  ])('offers the title %j as %j', async (title, name) => {
    const port = { buildBackup: vi.fn(async () => blob), saveFileWithDialog: vi.fn(async () => true) };
    await saveNotebookBackupFile({ id: 'nb-1', title }, port);
    expect(port.saveFileWithDialog).toHaveBeenCalledWith(blob, name, 'diary');
  });
});
