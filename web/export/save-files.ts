// Saving a file the user asked for. In the desktop app the shell's Save
// dialog picks the path and `write_file_at` writes the bytes, sent as the raw
// request body; in a browser the file becomes a download. A batch of
// backups goes into one folder the user picks once.

import { callNativeCommand, isDesktopApp } from '../shell/native';
import type { BackupFile } from '../shell/services';
import { pickFolder, pickSavePath } from '../shell/shell-api';

/** How long a download's temporary object URL lives, in ms. */
export const DOWNLOAD_URL_LIFETIME_MS = 2000;

function failureMessage(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}

/**
 * Offers `blob` under the proposed `name` with one file-type filter for
 * `extension` ("pdf" or "diary", without the dot). Resolves true when the
 * file was written (in a browser: handed to the download), false when the
 * user cancelled. A failed write rejects with the command's own sentence.
 */
export async function saveFileWithDialog(blob: Blob, name: string, extension: string): Promise<boolean> {
  if (!isDesktopApp()) {
    downloadFile(blob, name);
    return true;
  }
  let path: string | null;
  try {
    path = await pickSavePath(name, [{ name: extension, extensions: [extension] }]);
  } catch (err) {
    throw new Error(`Could not open the Save dialog: ${failureMessage(err)}`);
  }
  if (!path) return false;
  const bytes = new Uint8Array(await blob.arrayBuffer());
  await callNativeCommand('write_file_at', bytes, { 'x-path': path });
  return true;
}

function downloadFile(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

export const BACKUP_FOLDER_TITLE = 'Choose a folder for the backups';

const UNSAFE_NAME_CHARS = /[\\/:*?"<>|]/g;
const DIARY_EXTENSION = '.diary';

/**
 * The file names a batch is written under, in order: characters no file
 * system takes become "_", and a name taken earlier in the batch becomes
 * "{base} (2).diary", "(3)" and so on.
 */
export function batchFileNames(names: readonly string[]): string[] {
  const taken = new Set<string>();
  return names.map((raw) => {
    let name = raw.replace(UNSAFE_NAME_CHARS, '_');
    if (taken.has(name)) {
      const base = name.toLowerCase().endsWith(DIARY_EXTENSION) ? name.slice(0, -DIARY_EXTENSION.length) : name;
      let n = 2;
      while (taken.has(`${base} (${n})${DIARY_EXTENSION}`)) n++;
      name = `${base} (${n})${DIARY_EXTENSION}`;
    }
    taken.add(name);
    return name;
  });
}

/** `name` inside `folder`, with "\\" only for a path of backslashes and no "/". */
export function joinFolderPath(folder: string, name: string): string {
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return folder.endsWith(separator) ? `${folder}${name}` : `${folder}${separator}${name}`;
}

/**
 * Writes each backup into a folder the user picks, one after the other.
 * Resolves with the number of files, 0 when no folder was chosen. A failed
 * write stops the batch (earlier files stay) and rejects with its sentence.
 */
export async function saveBackupsToFolder(files: readonly BackupFile[]): Promise<number> {
  if (!isDesktopApp()) {
    for (const file of files) await saveFileWithDialog(file.blob, file.name, 'diary');
    return files.length;
  }
  const folder: unknown = await pickFolder(BACKUP_FOLDER_TITLE);
  if (typeof folder !== 'string' || folder === '') return 0;
  const names = batchFileNames(files.map((file) => file.name));
  for (const [i, file] of files.entries()) {
    const bytes = new Uint8Array(await file.blob.arrayBuffer());
    await callNativeCommand('write_file_at', bytes, { 'x-path': joinFolderPath(folder, names[i]) });
  }
  return files.length;
}
