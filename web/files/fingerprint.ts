// Content fingerprints tell whether two notebooks hold the same pages: the
// order, titles and texts of the pages and how many pictures and shapes each
// has. They are compared within one run and never stored or sent. The
// content hash of a whole backup document is the one fingerprint that is
// stored: the Drive engine keeps it for what it last uploaded.
//
// The file side sanitises the text with the same profile the restore stores
// it through, so a notebook restored from a file fingerprints like the file,
// and editor output, which the profile keeps as it is, matches its backup.

import { listPages } from '../data/store';
import { normalizeTitle } from '../data/records';
import { sanitizeHtml } from '../data/sanitize';
import {
  backupContentText,
  clipText,
  DEFAULT_RESTORED_TITLE,
  entryFields,
  hasBackupShape,
  parseJson,
  readBackupText,
  type JsonObject,
} from './backup-format';
import { isPictureDataUrl } from './picture-data-url';

/** Longest page title a restore keeps, in UTF-16 code units. */
export const PAGE_TITLE_MAX = 500;
/** Longest page text a restore sanitises and keeps, in UTF-16 code units. */
export const CONTENT_HTML_MAX = 40_000_000;
/** Longest notebook title read from a file before it is normalised. */
export const FILE_TITLE_MAX = 200;

/** One page as the fingerprint sees it. */
export interface FingerprintEntry {
  title: string;
  contentHTML: string;
  images: number;
  shapes: number;
}

/** SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits. */
export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  let out = '';
  for (const b of new Uint8Array(digest)) out += b.toString(16).padStart(2, '0');
  return out;
}

/**
 * SHA-256 of a backup document's content text (`backupContentText`): every
 * field a person can change, the ids and stamps a restore sets left out.
 * Undefined for what is not a backup.
 */
export async function backupContentHash(doc: unknown): Promise<string | undefined> {
  const text = backupContentText(doc);
  return text === undefined ? undefined : sha256Hex(text);
}

/** The fingerprint of pages in list order: SHA-256 of the JSON of [title, html, pictures, shapes] per page. */
export function fingerprintPages(entries: readonly FingerprintEntry[]): Promise<string> {
  return sha256Hex(JSON.stringify(entries.map((e) => [e.title, e.contentHTML, e.images, e.shapes])));
}

/** The fingerprint of a stored notebook's pages, by ascending page number. */
export async function localFingerprint(notebookId: string): Promise<string> {
  const pages = await listPages(notebookId);
  return fingerprintPages(
    pages.map((p) => ({
      title: p.title ?? '',
      contentHTML: p.contentHTML ?? '',
      images: p.images?.length ?? 0,
      shapes: p.shapes?.length ?? 0,
    })),
  );
}

/** The page text a restore stores: cut to its limit, then sanitised. */
export function restoredHtml(value: unknown): string {
  return sanitizeHtml(clipText(value, CONTENT_HTML_MAX));
}

/** Each page's text as a restore stores it, in file order. A null page entry fails with BACKUP_DAMAGED. */
export function restoredPageHtml(backup: { pages: readonly unknown[] }): string[] {
  return backup.pages.map((entry) => restoredHtml(entryFields(entry).contentHTML));
}

/**
 * The fingerprint of a parsed backup's pages in file order: the pictures a
 * restore keeps (a picture data URL as `blob`) and every shape entry,
 * whatever its kind. `html` is the pages' stored text when the caller has
 * it already (restoredPageHtml). A null page or picture entry fails with
 * BACKUP_DAMAGED.
 */
export function backupFingerprint(backup: { pages: readonly unknown[] }, html = restoredPageHtml(backup)): Promise<string> {
  return fingerprintPages(
    backup.pages.map((entry, i) => {
      const page = entryFields(entry);
      const images = Array.isArray(page.images) ? page.images : [];
      return {
        title: clipText(page.title, PAGE_TITLE_MAX),
        contentHTML: html[i],
        images: images.filter((img) => isPictureDataUrl(entryFields(img).blob)).length,
        shapes: Array.isArray(page.shapes) ? page.shapes.length : 0,
      };
    }),
  );
}

/** The file's notebook title as a restore would start from it (cut, normalised, defaulted). */
export function fileTitle(notebook: JsonObject): string {
  return normalizeTitle(clipText(notebook.title, FILE_TITLE_MAX));
}

/**
 * The title and fingerprint of a backup file, or null when it is not one.
 * Tests neither the version nor the page limit; never fails.
 */
export async function inspectBackupBlob(blob: Blob): Promise<{ title: string; fingerprint: string } | null> {
  try {
    const value = parseJson(await readBackupText(blob));
    if (!hasBackupShape(value)) return null;
    return {
      title: fileTitle(value.notebook) || DEFAULT_RESTORED_TITLE,
      fingerprint: await backupFingerprint(value),
    };
  } catch {
    return null;
  }
}
