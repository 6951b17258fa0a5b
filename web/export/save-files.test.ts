// @vitest-environment jsdom
import { Blob as NodeBlob } from 'node:buffer';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({
  desktop: true,
  pickSavePath: vi.fn<(path: string, filters: unknown) => Promise<string | null>>(),
  callNativeCommand: vi.fn<(name: string, args: unknown, headers: unknown) => Promise<unknown>>(),
}));
vi.mock('../shell/native', () => ({
  isDesktopApp: () => shell.desktop,
  callNativeCommand: shell.callNativeCommand,
}));
vi.mock('../shell/shell-api', () => ({ pickSavePath: shell.pickSavePath }));

import { DOWNLOAD_URL_LIFETIME_MS, saveFileWithDialog } from './save-files';

// jsdom's Blob cannot be read back; the engines' can, as Node's can.
const file = () => new NodeBlob([new Uint8Array([123, 0, 255])]) as unknown as Blob;

beforeEach(() => {
  shell.desktop = true;
  shell.pickSavePath.mockReset();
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
