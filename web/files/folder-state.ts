// What the Notebooks folder engine keeps: three local-storage keys that
// outlive the page (the folder path, the manifest of what it knows of that
// folder, the saved folder access of a sandboxed build) and, per page load,
// the path whose access is open, the problem text and the folder's
// generation.
//
// The generation counts choices of the folder. A run notes it when it
// starts and stores its manifest, or writes a file, only while it is
// unchanged: a run that was still busy with the old folder when the user
// chose another one or stopped must not put the old folder's manifest in
// place of the emptied one, nor keep writing.
//
// Reading storage never fails (an unreadable value is its default) and a
// failed write is ignored, except for the saved access, whose failure the
// caller must see.

import { isJsonObject } from './backup-format';

export const FOLDER_PATH_KEY = 'qv:folder:path';
export const FOLDER_MANIFEST_KEY = 'qv:folder:manifest';
export const FOLDER_BOOKMARK_KEY = 'qv:folder:bookmark';
/** Window event sent when the problem text changed. */
export const FOLDER_PROBLEM_EVENT = 'qv:folder-problem';

/** The file of one notebook as last written or imported. */
export interface ManifestFile {
  /** File name, case kept. */
  name: string;
  /** The notebook's change stamp (ms since the epoch) when the file was written. */
  stamp: number;
}

/** What the application knows of the current folder. */
export interface FolderManifest {
  /** By notebook id. */
  files: Record<string, ManifestFile>;
  /** Modification time (whole seconds, 0 when unknown) by listed file name. */
  seen: Record<string, number>;
}

/** The saved access to the folder in a sandboxed build. */
export interface SavedFolderAccess {
  forPath: string;
  data: string;
}

/** A run failure whose message is already the complete problem text. */
export class FolderAccessError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'FolderAccessError';
  }
}

let openedPath: string | null = null;
let problem = '';
let generation = 0;

function read(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeQuietly(write: (storage: Storage) => void): void {
  try {
    write(window.localStorage);
  } catch {
    // Storage full or refused: the engine works on without it.
  }
}

/** The chosen folder path; "" when none is chosen or storage cannot be read. */
export function notebooksFolderPath(): string {
  return read(FOLDER_PATH_KEY) ?? '';
}

/** Stores or (for "") removes the path; a failure is ignored. */
export function storeFolderPath(path: string): void {
  writeQuietly((s) => (path === '' ? s.removeItem(FOLDER_PATH_KEY) : s.setItem(FOLDER_PATH_KEY, path)));
}

export function emptyManifest(): FolderManifest {
  return { files: {}, seen: {} };
}

/** The stored manifest; the empty one when missing or unreadable. Stray entries are dropped. */
export function readManifest(): FolderManifest {
  const text = read(FOLDER_MANIFEST_KEY);
  let value: unknown;
  try {
    value = text === null ? null : JSON.parse(text);
  } catch {
    value = null;
  }
  const manifest = emptyManifest();
  if (!isJsonObject(value) || !isJsonObject(value.files) || !isJsonObject(value.seen)) return manifest;
  for (const [id, entry] of Object.entries(value.files)) {
    if (isJsonObject(entry) && typeof entry.name === 'string' && typeof entry.stamp === 'number') {
      manifest.files[id] = { name: entry.name, stamp: entry.stamp };
    }
  }
  for (const [name, time] of Object.entries(value.seen)) {
    if (typeof time === 'number') manifest.seen[name] = time;
  }
  return manifest;
}

/** Stores the manifest; a failure is ignored. */
export function storeManifest(manifest: FolderManifest): void {
  writeQuietly((s) => s.setItem(FOLDER_MANIFEST_KEY, JSON.stringify(manifest)));
}

/** The saved folder access, or null when missing or unreadable. */
export function readSavedAccess(): SavedFolderAccess | null {
  const text = read(FOLDER_BOOKMARK_KEY);
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (!isJsonObject(value) || typeof value.forPath !== 'string' || typeof value.data !== 'string') return null;
    return { forPath: value.forPath, data: value.data };
  } catch {
    return null;
  }
}

/** Saves the folder access; fails when storage refuses it. */
export function storeSavedAccess(access: SavedFolderAccess): void {
  window.localStorage.setItem(FOLDER_BOOKMARK_KEY, JSON.stringify(access));
}

/** Removes the saved folder access; a failure is ignored. */
export function removeSavedAccess(): void {
  writeQuietly((s) => s.removeItem(FOLDER_BOOKMARK_KEY));
}

/** The folder path whose access is already open in this process, or null. */
export function openedFolderPath(): string | null {
  return openedPath;
}

export function setOpenedFolderPath(path: string | null): void {
  openedPath = path;
}

/** The number of the current choice of folder; see the note at the top. */
export function folderGeneration(): number {
  return generation;
}

/** Marks a new choice of folder (another folder, or none). */
export function nextFolderGeneration(): void {
  generation++;
}

/** The current problem text; "" when there is none. */
export function folderProblem(): string {
  return problem;
}

/** Sets the problem text, telling the window when it changed. */
export function setFolderProblem(text: string): void {
  if (text === problem) return;
  problem = text;
  if (typeof window !== 'undefined') window.dispatchEvent(new window.Event(FOLDER_PROBLEM_EVENT));
}
