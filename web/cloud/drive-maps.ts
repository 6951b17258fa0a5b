// What the sync engine and the batch operations remember between runs, and
// the small readings of a Drive listing they share. The maps live in local
// storage as JSON objects keyed by notebook id; a value that cannot be read
// counts as an empty map, so a damaged entry costs one rematch by nbId in
// Drive, never a failure.
import type { Notebook } from '../data/records';
import { getNotebook, listAllNotebooks } from '../data/store';
import { hasBackupShape, isJsonObject, type JsonValue } from '../files/backup-format';
import { readJsonSetting, writeJsonSetting } from './drive-flags';
import type { DriveListedFile } from './drive-client';

export const DRIVE_STATE_KEY = 'qv:drive:state';
export const DRIVE_NEEDS_DECISION_KEY = 'qv:drive:needsDecision';

/** The maps of the sync state, each keyed by a notebook id or a Drive nbId. */
export interface DriveMaps {
  /** Notebook id → Drive file id of its copy. */
  files: Record<string, string>;
  /** Notebook id or nbId → Drive stamp last taken in or written. */
  seen: Record<string, number>;
  /** Local notebook id → nbId of a Drive copy holding the same pages. */
  alias: Record<string, string>;
  /** nbId → Drive stamp at which the user skipped that copy. */
  skipped: Record<string, number>;
  /** nbId → title of a Drive-only copy whose title clashed in a background pass. */
  needsDecision: Record<string, string>;
  /** Notebook id → content hash (backupContentHash) of the backup this computer last began to upload of it. */
  uploaded: Record<string, string>;
}

export interface DriveState {
  /** Milliseconds since the Unix epoch at the end of the last pass that ran to its end. */
  lastSync?: number;
  folderId?: string;
}

const MAP_NAMES = ['files', 'seen', 'alias', 'skipped', 'needsDecision', 'uploaded'] as const;

function readMap<T>(name: string): Record<string, T> {
  const value = readJsonSetting<unknown>(`qv:drive:${name}`, {});
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, T>) : {};
}

export function readDriveMaps(): DriveMaps {
  return {
    files: readMap<string>('files'),
    seen: readMap<number>('seen'),
    alias: readMap<string>('alias'),
    skipped: readMap<number>('skipped'),
    needsDecision: readMap<string>('needsDecision'),
    uploaded: readMap<string>('uploaded'),
  };
}

export function writeDriveMaps(maps: DriveMaps): void {
  for (const name of MAP_NAMES) writeJsonSetting(`qv:drive:${name}`, maps[name]);
}

/** The state of the last pass that ran to its end; {} when there was none. */
export function readDriveState(): DriveState {
  const value = readJsonSetting<unknown>(DRIVE_STATE_KEY, {});
  return typeof value === 'object' && value !== null ? (value as DriveState) : {};
}

/** How many Drive-only notebooks wait for the user's decision. */
export function driveDecisionCount(): number {
  return Object.keys(readMap<string>('needsDecision')).length;
}

/** The listed file's nbId, or "" when it carries none. */
export function nbIdOf(file: DriveListedFile): string {
  const id = file.appProperties?.nbId;
  return typeof id === 'string' ? id : '';
}

/** The Drive stamp: the number the stamp property gives, 0 when absent or unreadable. */
export function stampOf(file: DriveListedFile | undefined): number {
  const n = Number(file?.appProperties?.stamp ?? 0);
  return Number.isFinite(n) ? n : 0;
}

/**
 * The latest change a backup document holds: the larger of its notebook's
 * and its pages' updatedAt, 0 for what is not a backup. For a file the app
 * uploaded this is at least the stamp it carried then, since the stamp is
 * read before the backup is built.
 */
export function backupChangeStamp(doc: JsonValue): number {
  if (!hasBackupShape(doc)) return 0;
  const stamp = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  return doc.pages.reduce<number>((latest, p) => Math.max(latest, isJsonObject(p) ? stamp(p.updatedAt) : 0), stamp(doc.notebook.updatedAt));
}

/**
 * The Drive stamp of what a download took in. The listing's stamp may be
 * older than the bytes: another computer can replace the file between the
 * listing and the download. The bytes were fetched after the listing, so
 * they are at least as new as it; their own latest change names the version
 * itself. A stamp read after the download could name a later upload still,
 * one this computer never saw.
 */
export function takenStamp(listedStamp: number, doc: JsonValue): number {
  return Math.max(listedStamp, backupChangeStamp(doc));
}

/** Whether the notebook is still stored (the Trash included). */
export async function notebookExists(id: string): Promise<boolean> {
  return (await getNotebook(id)) !== undefined;
}

/** The file's notebook title: its title property, else its name less ".diary", at most 100 characters. */
export function listedTitle(file: DriveListedFile): string {
  const title = file.appProperties?.title ?? '';
  return (title !== '' ? title : file.name.replace(/\.diary$/i, '')).slice(0, 100);
}

/**
 * The listing by nbId, files without one left out; of two files with one
 * nbId the later in listing order is kept, at the place of the first.
 */
export function indexByNbId(listed: readonly DriveListedFile[]): Map<string, DriveListedFile> {
  const out = new Map<string, DriveListedFile>();
  for (const file of listed) {
    const id = nbIdOf(file);
    if (id !== '') out.set(id, file);
  }
  return out;
}

/** Every local notebook, the Trash included, in key order (by id, code unit by code unit). */
export async function notebooksInKeyOrder(): Promise<Notebook[]> {
  return (await listAllNotebooks()).sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

/** The ids of every local notebook, the Trash included. */
export async function localNotebookIds(): Promise<Set<string>> {
  return new Set((await listAllNotebooks()).map((n) => n.id));
}

/** A downloaded Drive file as the restore takes it. */
export function fileFromBytes(bytes: Uint8Array, name: string): File {
  return new File([bytes as Uint8Array<ArrayBuffer>], name, { type: 'application/json' });
}
