// Saving a file the user asked for. In the desktop app the shell's Save
// dialog picks the path and `write_file_at` writes the bytes, sent as the raw
// request body; in a browser the file becomes a download.

import { callNativeCommand, isDesktopApp } from '../shell/native';
import { pickSavePath } from '../shell/shell-api';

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
