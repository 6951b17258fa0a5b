// The Drive backup's few local-storage flags and the queue of Drive copies
// to remove. Every reader here answers false or empty when storage is
// missing, refused or holds something unreadable, and no writer throws: the
// callers (the shelf, the store's delete) must never fail because of them.

export const DRIVE_CONNECTED_KEY = 'qv:drive:connected';
export const DRIVE_STORAGE_FULL_KEY = 'qv:drive:storageFull';
export const DRIVE_DELETE_REMOTE_KEY = 'qv:drive:deleteRemote';
export const DRIVE_PENDING_REMOVE_KEY = 'qv:drive:pendingRemove';

function readItem(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function readJson(key: string): unknown {
  const text = readItem(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** True when the user connected Drive ("qv:drive:connected" holds JSON true). */
export function driveConnected(): boolean {
  return readJson(DRIVE_CONNECTED_KEY) === true;
}

/** True after a Drive sync failed for lack of space and before the next good one. */
export function driveStorageFull(): boolean {
  return readJson(DRIVE_STORAGE_FULL_KEY) === true;
}

/** True when the user chose to trash the Drive copy of a notebook deleted for good. */
export function driveDeleteRemoteEnabled(): boolean {
  return readItem(DRIVE_DELETE_REMOTE_KEY) === '1';
}

/** The notebook ids waiting for their Drive copy to be trashed; unreadable reads as none. */
export function pendingDriveRemovals(): string[] {
  const value = readJson(DRIVE_PENDING_REMOVE_KEY);
  if (!Array.isArray(value)) return [];
  return value.filter((id): id is string => typeof id === 'string');
}

/**
 * Queues the Drive copy of a notebook for removal at the next sync, once,
 * and only when the user chose to remove Drive copies. Never throws.
 */
export function queueDriveRemoval(notebookId: string): void {
  if (!driveDeleteRemoteEnabled()) return;
  const ids = pendingDriveRemovals();
  if (ids.includes(notebookId)) return;
  ids.push(notebookId);
  try {
    globalThis.localStorage?.setItem(DRIVE_PENDING_REMOVE_KEY, JSON.stringify(ids));
  } catch {
    // Storage full or refused: the copy stays on Drive, nothing local is lost.
  }
}

/** The queue as read at the start of a pass (same rules as `pendingDriveRemovals`). */
export const readPendingRemovals = pendingDriveRemovals;

/** Stores the queue with repeats dropped (first kept, order kept); never throws. */
export function writePendingRemovals(ids: readonly string[]): void {
  writeJsonSetting(DRIVE_PENDING_REMOVE_KEY, [...new Set(ids)]);
}

/** Stores the delete-remote choice as "1" or "0"; never throws. */
export function setDriveDeleteRemote(flag: boolean): void {
  try {
    globalThis.localStorage?.setItem(DRIVE_DELETE_REMOTE_KEY, flag ? '1' : '0');
  } catch {
    // Refused storage reads as off, the safe side.
  }
}

/** Sets the storage-full flag (JSON true) or removes the key; never throws. */
export function setDriveStorageFull(flag: boolean): void {
  try {
    if (flag) globalThis.localStorage?.setItem(DRIVE_STORAGE_FULL_KEY, 'true');
    else globalThis.localStorage?.removeItem(DRIVE_STORAGE_FULL_KEY);
  } catch {
    // The badge is only a hint; the next pass sets it again.
  }
}

/** The stored JSON value, or `fallback` when missing, empty, unreadable or refused. */
export function readJsonSetting<T>(key: string, fallback: T): T {
  const text = readItem(key);
  if (text === null || text === '') return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

/** Stores `value` as JSON; a storage failure is ignored. */
export function writeJsonSetting(key: string, value: unknown): void {
  try {
    globalThis.localStorage?.setItem(key, JSON.stringify(value));
  } catch {
    // Full or refused storage: the next pass finds its way by the nbIds in Drive.
  }
}
