// What the Notebooks folder engine keeps: local-storage keys that outlive
// the page (the folder path, the manifest of what it knows of that folder,
// the saved folder access of a sandboxed build) and, per page load, the
// path whose access is open, the problem text and the folder's generation.
//
// A run stores the whole manifest when it ends, but the app may quit in the
// middle of one. So each file a run writes or adds is also recorded at once
// under a key of its own: one small write per file, where storing the whole
// manifest each time would cost a first run over a large library a pass
// over the manifest per notebook. Reading the manifest lays these records
// over it; storing it takes them away.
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
/** Keys of the files recorded since the manifest was last stored: this prefix and the notebook id. */
export const FOLDER_RECORDED_FILE_PREFIX = 'qv:folder:file:';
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

function isManifestFile(value: unknown): value is ManifestFile {
  return isJsonObject(value) && typeof value.name === 'string' && typeof value.stamp === 'number';
}

/** The keys of the files recorded since the manifest was last stored. */
function recordedFileKeys(storage: Storage): string[] {
  const keys: string[] = [];
  for (let i = 0; i < storage.length; i++) {
    const key = storage.key(i);
    if (key !== null && key.startsWith(FOLDER_RECORDED_FILE_PREFIX)) keys.push(key);
  }
  return keys;
}

function parsed(text: string | null): unknown {
  try {
    return text === null ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

/**
 * The stored manifest with the files recorded since it was stored; the
 * empty one when missing or unreadable. Stray entries are dropped.
 */
export function readManifest(): FolderManifest {
  const manifest = emptyManifest();
  const value = parsed(read(FOLDER_MANIFEST_KEY));
  if (isJsonObject(value) && isJsonObject(value.files) && isJsonObject(value.seen)) {
    for (const [id, entry] of Object.entries(value.files)) {
      if (isManifestFile(entry)) manifest.files[id] = { name: entry.name, stamp: entry.stamp };
    }
    for (const [name, time] of Object.entries(value.seen)) {
      if (typeof time === 'number') manifest.seen[name] = time;
    }
  }
  let keys: string[] = [];
  try {
    keys = recordedFileKeys(window.localStorage);
  } catch {
    // Storage cannot be read: the stored manifest is all there is.
  }
  for (const key of keys) {
    const entry = parsed(read(key));
    if (isManifestFile(entry)) manifest.files[key.slice(FOLDER_RECORDED_FILE_PREFIX.length)] = { name: entry.name, stamp: entry.stamp };
  }
  return manifest;
}

/** Stores the manifest in place of the files recorded since the last one; a failure is ignored. */
export function storeManifest(manifest: FolderManifest): void {
  writeQuietly((s) => {
    s.setItem(FOLDER_MANIFEST_KEY, JSON.stringify(manifest));
    for (const key of recordedFileKeys(s)) s.removeItem(key);
  });
}

/** Records the file of one notebook until the manifest is next stored; a failure is ignored. */
export function recordManifestFile(id: string, file: ManifestFile): void {
  writeQuietly((s) => s.setItem(FOLDER_RECORDED_FILE_PREFIX + id, JSON.stringify(file)));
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
