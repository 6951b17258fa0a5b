// Reading a ".diary" file back. A restore never overwrites: the file always
// becomes a new notebook. Every value is tested on its own and defaulted,
// cut or dropped silently; only the file as a whole is refused, with one
// sentence. Everything is computed first and written in one transaction, so
// a failure (a damaged picture, a taken id) leaves the database as it was.
//
// The clash question comes before any picture is decoded, so a skipped file
// costs only the parse and the fingerprints.

import { addNotebookWithPages, getNotebook, listAllNotebooks } from '../data/store';
import {
  clampNoteSize,
  isNotebookThemeId,
  isShapeKind,
  newId,
  NOTE_TEXT_MAX,
  noteFillOrDefault,
  titleKey,
  uniqueTitle,
  DEFAULT_THEME,
  type Notebook,
  type Page,
  type PlacedImage,
  type PlacedShape,
} from '../data/records';
import { BASE_LINE_UNIT, TEXT_COLUMN_WIDTH, WRITING_AREA_HEIGHT } from '../editor/page-geometry';
import {
  BACKUP_DAMAGED,
  BACKUP_TOO_LARGE,
  BACKUP_VERSION,
  clipText,
  DEFAULT_RESTORED_TITLE,
  entryFields,
  finiteOr,
  hasBackupShape,
  MAX_BACKUP_PAGES,
  NOT_A_BACKUP,
  parseJson,
  readBackupText,
  UNSUPPORTED_VERSION,
  type JsonObject,
} from './backup-format';
import type { ClashChoice, ClashInfo } from './clash';
import { backupFingerprint, FILE_TITLE_MAX, fileTitle, localFingerprint, PAGE_TITLE_MAX, restoredPageHtml } from './fingerprint';
import { dataUrlToPicture, isPictureDataUrl, PICTURE_DAMAGED } from './picture-data-url';

/** How a caller shapes one restore; every field is optional. */
export interface RestoreOptions {
  /** Asked when the file's title is taken; without it the restore never asks. */
  clash?: (info: ClashInfo) => Promise<ClashChoice>;
  /** Filled when the answer is "skip". */
  skipped?: { existingId?: string; identical?: boolean };
  /** Take over the file's notebook id when it is well-formed and free. */
  preserveId?: boolean;
  /** `renamed` is set to true when the title had to change. */
  info?: { renamed?: boolean };
}

/**
 * The sentences `restoreBackup` refuses a file with: faults of the file
 * itself. Any other failure is the database's.
 */
export const BACKUP_REFUSALS: readonly string[] = [NOT_A_BACKUP, UNSUPPORTED_VERSION, BACKUP_TOO_LARGE, BACKUP_DAMAGED, PICTURE_DAMAGED];

const PRESERVABLE_ID = /^[A-Za-z0-9-]{8,64}$/;
const DATE_MAX = 10;
const OWNER_MAX = 200;
const TAG_MAX = 100;
const COLOR_MAX = 20;
const DEFAULT_SHAPE_COLOR = '#2a2a2a';

/**
 * A line spacing the page can be laid out with: a line unit of at least one
 * page unit (so the grid has a bounded number of rows; 0 would give endless
 * rows) and at most the writing band (so it holds a row).
 */
function usableLineSpacing(value: number): boolean {
  const unit = BASE_LINE_UNIT * value;
  return unit >= 1 && unit <= WRITING_AREA_HEIGHT;
}

/** A margin inset that leaves the text column some width. */
function usableMarginInset(value: number): boolean {
  return Number.isFinite(value) && TEXT_COLUMN_WIDTH - 2 * value > 0;
}

async function taken(): Promise<{ all: Notebook[]; titles: Set<string> }> {
  const all = await listAllNotebooks();
  return { all, titles: new Set(all.map((n) => titleKey(String(n.title ?? '')))) };
}

function restoredPicture(entry: unknown): PlacedImage | null {
  const f = entryFields(entry);
  if (!isPictureDataUrl(f.blob)) return null;
  return {
    id: newId(),
    blob: dataUrlToPicture(f.blob),
    x: finiteOr(f.x, 0),
    y: finiteOr(f.y, 0),
    width: Math.max(1, finiteOr(f.width, 100)),
    height: Math.max(1, finiteOr(f.height, 100)),
    rotation: finiteOr(f.rotation, 0),
  };
}

function restoredShape(entry: unknown): PlacedShape | null {
  const f = entryFields(entry);
  if (!isShapeKind(f.kind)) return null;
  const note = f.kind === 'note';
  const size = (v: unknown) => (note ? clampNoteSize(finiteOr(v, 150)) : Math.max(1, finiteOr(v, 60)));
  const shape: PlacedShape = {
    id: newId(),
    kind: f.kind,
    x: finiteOr(f.x, 0),
    y: finiteOr(f.y, 0),
    width: size(f.width),
    height: size(f.height),
    color: clipText(f.color, COLOR_MAX) || DEFAULT_SHAPE_COLOR,
    rotation: finiteOr(f.rotation, 0),
    wrap: f.wrap === true,
  };
  if (note) {
    shape.text = clipText(f.text, NOTE_TEXT_MAX);
    shape.fill = noteFillOrDefault(f.fill);
  }
  return shape;
}

function restoredPage(entry: unknown, index: number, notebookId: string, now: number, html: string): Page {
  const f = entryFields(entry);
  const images: PlacedImage[] = [];
  for (const img of Array.isArray(f.images) ? f.images : []) {
    const kept = restoredPicture(img);
    if (kept) images.push(kept);
  }
  const shapes: PlacedShape[] = [];
  for (const s of Array.isArray(f.shapes) ? f.shapes : []) {
    const kept = restoredShape(s);
    if (kept) shapes.push(kept);
  }
  const page: Page = {
    id: newId(),
    notebookId,
    pageNumber: index + 1,
    title: clipText(f.title, PAGE_TITLE_MAX),
    date: clipText(f.date, DATE_MAX),
    contentHTML: html,
    images,
    shapes,
    ink: isPictureDataUrl(f.ink) ? dataUrlToPicture(f.ink) : null,
    tags: Array.isArray(f.tags) ? f.tags.filter((t): t is string => typeof t === 'string').map((t) => t.slice(0, TAG_MAX)) : [],
    bookmarked: f.bookmarked === true,
    createdAt: finiteOr(f.createdAt, now),
    updatedAt: finiteOr(f.updatedAt, now),
  };
  for (const key of ['showDate', 'showTitle', 'showTags'] as const) {
    if (typeof f[key] === 'boolean') page[key] = f[key];
  }
  return page;
}

function restoredNotebook(f: JsonObject, id: string, title: string, now: number): Notebook {
  const notebook: Notebook = {
    id,
    title,
    owner: clipText(f.owner, OWNER_MAX),
    startDate: clipText(f.startDate, DATE_MAX),
    theme: isNotebookThemeId(f.theme) ? f.theme : DEFAULT_THEME,
    createdAt: finiteOr(f.createdAt, now),
    updatedAt: now,
  };
  if (typeof f.lineSpacing === 'number' && usableLineSpacing(f.lineSpacing)) notebook.lineSpacing = f.lineSpacing;
  if (typeof f.marginInset === 'number' && usableMarginInset(f.marginInset)) notebook.marginInset = f.marginInset;
  if (typeof f.showRuledLines === 'boolean') notebook.showRuledLines = f.showRuledLines;
  if (isPictureDataUrl(f.coverImage)) notebook.coverImage = dataUrlToPicture(f.coverImage);
  return notebook;
}

/**
 * Adds a ".diary" file as a new notebook and gives the record as stored, or
 * null when the clash question was answered "skip". Fails with NOT_A_BACKUP,
 * UNSUPPORTED_VERSION, BACKUP_TOO_LARGE, a damaged-picture or damaged-file
 * sentence, or the database's error; on failure nothing is stored.
 */
export async function restoreBackup(file: Blob, options: RestoreOptions = {}): Promise<Notebook | null> {
  const value = parseJson(await readBackupText(file));
  if (!hasBackupShape(value)) throw new Error(NOT_A_BACKUP);
  if (value.version !== BACKUP_VERSION) throw new Error(UNSUPPORTED_VERSION);
  if (value.pages.length > MAX_BACKUP_PAGES) throw new Error(BACKUP_TOO_LARGE);
  const source = value.notebook;
  // Sanitised once, for the fingerprint and the stored pages alike.
  const html = restoredPageHtml(value);

  if (options.clash) {
    const t = fileTitle(source);
    const key = t.toLowerCase();
    const { all, titles } = await taken();
    const clashing = t ? all.filter((n) => titleKey(String(n.title ?? '')) === key) : [];
    if (clashing.length > 0) {
      const fingerprint = await backupFingerprint(value, html);
      let identical: Notebook | undefined;
      for (const n of clashing) {
        if ((await localFingerprint(n.id)) === fingerprint) {
          identical = n;
          break;
        }
      }
      const info: ClashInfo = {
        title: t,
        numbered: uniqueTitle(startingTitle(source), titles),
        identical: identical !== undefined,
      };
      if (identical) info.existingId = identical.id;
      const answer = await options.clash(info);
      if (answer === 'skip') {
        if (options.skipped) {
          if (identical) options.skipped.existingId = identical.id;
          else delete options.skipped.existingId;
          options.skipped.identical = identical !== undefined;
        }
        return null;
      }
    }
  }

  let id = newId();
  if (options.preserveId && typeof source.id === 'string' && PRESERVABLE_ID.test(source.id)) {
    if (!(await getNotebook(source.id))) id = source.id;
  }

  const now = Date.now();
  const start = startingTitle(source);
  const title = uniqueTitle(start, (await taken()).titles);
  if (options.info && title.toLowerCase() !== titleKey(start)) options.info.renamed = true;

  const notebook = restoredNotebook(source, id, title, now);
  const pages = value.pages.map((entry, i) => restoredPage(entry, i, id, now, html[i]));

  await addNotebookWithPages(notebook, pages);
  return notebook;
}

/** The file's title cut to 200, or the default title when that normalises to nothing. */
function startingTitle(source: JsonObject): string {
  return fileTitle(source) ? clipText(source.title, FILE_TITLE_MAX) : DEFAULT_RESTORED_TITLE;
}
