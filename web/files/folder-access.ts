// Choosing the Notebooks folder and keeping access to it. In a sandboxed
// build the folder is reachable only through a saved access (a bookmark)
// that each page load opens once; the Linux build is never sandboxed, so
// the bookmark commands answer "" and null and the plain path is used.

import { errorText } from '../shell/errorText';
import { folderCommands, type OpenedFolder } from './folder-commands';
import {
  emptyManifest,
  FolderAccessError,
  nextFolderGeneration,
  notebooksFolderPath,
  openedFolderPath,
  readSavedAccess,
  removeSavedAccess,
  setFolderProblem,
  setOpenedFolderPath,
  storeFolderPath,
  storeManifest,
  storeSavedAccess,
} from './folder-state';

export const FOLDER_ONLY_IN_DESKTOP = 'Choosing a notebooks folder is available in the desktop app.';
export const CHOOSE_FOLDER_TITLE = 'Choose a folder for your notebooks';
export const FOLDER_ACCESS_LOST =
  'Vellora can no longer open your Notebooks folder. It may have been moved, renamed or deleted, or the saved access to it has expired.';
export const FOLDER_UNREACHABLE =
  'Vellora could not reach your Notebooks folder. It may have been moved, renamed or deleted, or the drive may not be connected.';

/** " (detail)" for an error with a text to show, else "". */
export function folderProblemDetail(err: unknown): string {
  const text = errorText(err, '');
  return text === '' ? '' : ` (${text})`;
}

/** The problem text of a failed run. */
export function folderProblemText(err: unknown): string {
  if (err instanceof FolderAccessError) return err.message;
  return FOLDER_UNREACHABLE + folderProblemDetail(err);
}

/** The problem text of a run in which notebooks could not be written; `err` is the first failure. */
export function folderWriteProblemText(failed: readonly string[], err: unknown): string {
  const what = failed.length === 1 ? `“${failed[0]}”` : `${failed.length} notebooks`;
  return `Vellora could not save ${what} to your Notebooks folder. It may be full or read-only.${folderProblemDetail(err)}`;
}

/**
 * Opens the folder picker and remembers access to the chosen folder.
 * Resolves with its path, or "" when cancelled; does not store the path
 * (the caller does, with setNotebooksFolder).
 */
export async function chooseNotebooksFolder(): Promise<string> {
  const commands = folderCommands();
  if (!commands.available()) throw new Error(FOLDER_ONLY_IN_DESKTOP);
  const picked = await commands.pickFolder(CHOOSE_FOLDER_TITLE);
  if (typeof picked !== 'string' || picked === '') return '';
  await rememberFolderAccess(picked);
  return picked;
}

/** Creates and saves the access to a folder; on failure none is kept and the error passes on. */
export async function rememberFolderAccess(path: string): Promise<void> {
  try {
    const bookmark = path === '' ? '' : await folderCommands().call<string>('folder_bookmark_create', { path });
    if (typeof bookmark === 'string' && bookmark !== '') {
      storeSavedAccess({ forPath: path, data: bookmark });
      setOpenedFolderPath(path);
    } else {
      removeSavedAccess();
      setOpenedFolderPath(null);
    }
  } catch (err) {
    removeSavedAccess();
    setOpenedFolderPath(null);
    throw err;
  }
}

/**
 * Opens the saved access once per page load, following a folder that was
 * moved or renamed; fails with a FolderAccessError when it cannot be opened.
 */
export async function reopenFolderAccess(): Promise<void> {
  const path = notebooksFolderPath();
  if (path === '' || path === openedFolderPath()) return;
  const saved = readSavedAccess();
  if (!saved || saved.data === '' || saved.forPath !== path) return;
  let opened: OpenedFolder | null;
  try {
    opened = await folderCommands().call<OpenedFolder | null>('folder_bookmark_open', { bookmark: saved.data });
  } catch (err) {
    throw new FolderAccessError(FOLDER_ACCESS_LOST + folderProblemDetail(err));
  }
  if (!opened || typeof opened.path !== 'string') return;
  const moved = opened.path !== path;
  // The same folder under a new path: its manifest stays.
  if (moved) storeFolderPath(opened.path);
  if (opened.refreshedBookmark !== null || moved) {
    storeSavedAccess({ forPath: opened.path, data: opened.refreshedBookmark ?? saved.data });
  }
  setOpenedFolderPath(opened.path);
}

/**
 * Makes `path` the Notebooks folder ("" stops using one). Another folder,
 * or none, starts with an empty manifest; the same folder keeps its own.
 * No file in any folder is touched.
 */
export function setNotebooksFolder(path: string): void {
  const same = path !== '' && path === notebooksFolderPath();
  storeFolderPath(path);
  if (path === '') {
    removeSavedAccess();
    setOpenedFolderPath(null);
  }
  setFolderProblem('');
  if (!same) {
    nextFolderGeneration();
    storeManifest(emptyManifest());
  }
}
