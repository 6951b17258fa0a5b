// The ".diary" file: one notebook with all its pages as one compact UTF-8
// JSON object. Every way a notebook leaves the database (Save dialogs, the
// Notebooks folder, Drive, safety copies) writes `buildBackup` output
// unchanged, so the key order and the picture form here are the format.
//
// Keys are written in a fixed order by building each object literal in that
// order; JSON.stringify keeps insertion order and writes no white space. A
// key the stored record lacks is left out, never written as null; the one
// null is a page's `ink` when the page has none.

import { getNotebook, listPages } from '../data/store';
import type { Notebook, Page, PlacedImage, PlacedShape } from '../data/records';
import { pictureToDataUrl } from './picture-data-url';

export const BACKUP_FORMAT = 'quillet-backup';
export const BACKUP_VERSION = 1;
/** Most pages a backup may hold and still be restored. */
export const MAX_BACKUP_PAGES = 20000;
export const DEFAULT_RESTORED_TITLE = 'Restored notebook';

export const NOT_A_BACKUP = 'This is not a Vellora backup file. Please select a .diary file.';
export const UNSUPPORTED_VERSION = 'This backup was made by an unsupported version.';
export const BACKUP_TOO_LARGE = 'This backup is too large to restore.';
export const NOTEBOOK_NOT_FOUND = 'Notebook not found';
/** Said for an entry of `pages`, `images` or `shapes` that is null. */
export const BACKUP_DAMAGED = 'This backup file is damaged, so it cannot be restored.';

/** A parsed JSON value as read from a file: nothing about it is trusted. */
export type JsonValue = unknown;
export type JsonObject = Record<string, unknown>;

export interface BackupPicture {
  x: number;
  y: number;
  width: number;
  height: number;
  rotation: number;
  blob: string;
}

export interface BackupShape {
  kind: string;
  x: number;
  y: number;
  width: number;
  height: number;
  color: string;
  rotation: number;
  wrap: boolean;
  text?: string;
  fill?: string;
}

export interface BackupPage {
  pageNumber: number;
  title: string;
  date: string;
  contentHTML: string;
  tags: string[];
  bookmarked: boolean;
  createdAt: number;
  updatedAt: number;
  ink: string | null;
  images: BackupPicture[];
  shapes: BackupShape[];
  showDate?: boolean;
  showTitle?: boolean;
  showTags?: boolean;
}

export interface BackupNotebook {
  id: string;
  title: string;
  owner: string;
  startDate: string;
  theme: string;
  createdAt: number;
  updatedAt: number;
  lineSpacing?: number;
  marginInset?: number;
  showRuledLines?: boolean;
  coverImage?: string;
}

/** The document a ".diary" file holds, as `buildBackup` writes it. */
export interface BackupFile {
  format: typeof BACKUP_FORMAT;
  version: typeof BACKUP_VERSION;
  notebook: BackupNotebook;
  pages: BackupPage[];
}

/** The first `n` UTF-16 code units of a text; anything else reads as "". */
export function clipText(value: unknown, n: number): string {
  return typeof value === 'string' ? value.slice(0, n) : '';
}

/** The value when it is a finite number, else the fallback (0 when none is given). */
export function finiteOr(value: unknown, fallback = 0): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

/** True for a JSON object (not null, not an array). */
export function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The fields of one entry of `pages`, `images` or `shapes`. A text, number,
 * boolean or array entry has no fields (a blank page, a dropped picture); a
 * null entry marks the file as damaged and ends the read.
 */
export function entryFields(entry: unknown): JsonObject {
  if (entry === null) throw new Error(BACKUP_DAMAGED);
  return isJsonObject(entry) ? entry : {};
}

/**
 * A file's bytes as text: UTF-8 with invalid sequences as U+FFFD and a
 * leading byte-order mark skipped (editors on some systems add one when a
 * user opens and saves a file).
 */
export async function readBackupText(file: Blob): Promise<string> {
  // The decoder keeps the mark (ignoreBOM) so exactly one is skipped here;
  // left to itself it would drop one and this line a second.
  return withoutByteOrderMark(new TextDecoder('utf-8', { ignoreBOM: true }).decode(await file.arrayBuffer()));
}

/** A file's text without its one leading byte-order mark, if it has one. */
export function withoutByteOrderMark(text: string): string {
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

/** The JSON value of a file's text, or undefined when it is not JSON. */
export function parseJson(text: string): JsonValue | undefined {
  try {
    return JSON.parse(text) as JsonValue;
  } catch {
    return undefined;
  }
}

/** Whether a parsed value has the backup's outer shape (format, notebook object, pages array). */
export function hasBackupShape(value: JsonValue): value is JsonObject & { notebook: JsonObject; pages: unknown[] } {
  return isJsonObject(value) && value.format === BACKUP_FORMAT && isJsonObject(value.notebook) && Array.isArray(value.pages);
}

/**
 * Fields a restore or the upload after it sets by itself: the notebook's id
 * (a restore may give a fresh one) and the stamps (a restore stamps the
 * notebook with its own moment). They say nothing a person wrote.
 */
const SET_BY_RESTORE = { notebook: ['id', 'createdAt', 'updatedAt'], page: ['createdAt', 'updatedAt'] } as const;

/** JSON text with each object's keys sorted, so equal values give one text whatever their key order. */
function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(',')}]`;
  if (isJsonObject(value)) {
    const keys = Object.keys(value)
      .filter((k) => value[k] !== undefined)
      .sort();
    return `{${keys.map((k) => `${JSON.stringify(k)}:${canonicalJson(value[k])}`).join(',')}}`;
  }
  return JSON.stringify(value) ?? 'null';
}

function withoutKeys(value: unknown, skip: readonly string[]): unknown {
  return isJsonObject(value) ? Object.fromEntries(Object.entries(value).filter(([k]) => !skip.includes(k))) : value;
}

/**
 * One text for what a backup document holds: two documents that hold the
 * same notebook give the same text, whatever their key order and the
 * fields a restore sets. Undefined for what is not a backup.
 */
export function backupContentText(doc: JsonValue): string | undefined {
  if (!hasBackupShape(doc)) return undefined;
  return canonicalJson({
    ...doc,
    notebook: withoutKeys(doc.notebook, SET_BY_RESTORE.notebook),
    pages: doc.pages.map((page) => withoutKeys(page, SET_BY_RESTORE.page)),
  });
}

/**
 * Whether two backup documents hold the same notebook: every field of the
 * notebook and of each page in order equal, apart from those a restore sets
 * by itself. A notebook restored elsewhere and uploaded again matches its
 * original; a change to anything a person can change does not.
 */
export function sameBackupContent(a: JsonValue, b: JsonValue): boolean {
  const text = backupContentText(a);
  return text !== undefined && text === backupContentText(b);
}

// ---------------------------------------------------------------- writing

function present<T>(value: T | null | undefined): value is T {
  return value !== undefined && value !== null;
}

async function notebookObject(record: Notebook): Promise<BackupNotebook> {
  const out: Record<string, unknown> = {};
  const keys = [
    'id',
    'title',
    'owner',
    'startDate',
    'theme',
    'createdAt',
    'updatedAt',
    'lineSpacing',
    'marginInset',
    'showRuledLines',
  ] as const;
  for (const key of keys) if (present(record[key])) out[key] = record[key];
  if (record.coverImage) out.coverImage = await pictureToDataUrl(record.coverImage);
  return out as unknown as BackupNotebook;
}

async function pictureObject(image: PlacedImage): Promise<BackupPicture> {
  return {
    x: image.x,
    y: image.y,
    width: image.width,
    height: image.height,
    rotation: image.rotation,
    blob: await pictureToDataUrl(image.blob),
  };
}

function shapeObject(shape: PlacedShape): BackupShape {
  const out: BackupShape = {
    kind: shape.kind,
    x: shape.x,
    y: shape.y,
    width: shape.width,
    height: shape.height,
    color: shape.color,
    rotation: shape.rotation ?? 0,
    wrap: shape.wrap ?? false,
  };
  if (shape.kind === 'note') {
    out.text = shape.text ?? '';
    if (present(shape.fill)) out.fill = shape.fill;
  }
  return out;
}

async function pageObject(page: Page): Promise<BackupPage> {
  const [ink, images] = await Promise.all([
    page.ink ? pictureToDataUrl(page.ink) : Promise.resolve(null),
    Promise.all((page.images ?? []).map(pictureObject)),
  ]);
  const out: BackupPage = {
    pageNumber: page.pageNumber,
    title: page.title,
    date: page.date,
    contentHTML: page.contentHTML,
    tags: page.tags,
    bookmarked: page.bookmarked,
    createdAt: page.createdAt,
    updatedAt: page.updatedAt,
    ink,
    images,
    shapes: (page.shapes ?? []).map(shapeObject),
  };
  if (present(page.showDate)) out.showDate = page.showDate;
  if (present(page.showTitle)) out.showTitle = page.showTitle;
  if (present(page.showTags)) out.showTags = page.showTags;
  return out;
}

/** The backup document of a stored notebook (the Trash included); fails with "Notebook not found". */
export async function backupDocument(notebookId: string): Promise<BackupFile> {
  const record = await getNotebook(notebookId);
  if (!record) throw new Error(NOTEBOOK_NOT_FOUND);
  const [notebook, stored] = await Promise.all([notebookObject(record), listPages(notebookId)]);
  const pages = await Promise.all(stored.map(pageObject));
  return { format: BACKUP_FORMAT, version: BACKUP_VERSION, notebook, pages };
}

/**
 * The ".diary" file of a notebook: compact UTF-8 JSON in a blob of type
 * "application/json". Fails with "Notebook not found", or with the read
 * error of a stored picture, and then makes no file.
 */
export async function buildBackup(notebookId: string): Promise<Blob> {
  return backupBlob(await backupDocument(notebookId));
}

/** The ".diary" file of a backup document as `backupDocument` gave it. */
export function backupBlob(doc: BackupFile): Blob {
  return new Blob([JSON.stringify(doc)], { type: 'application/json' });
}
