// File names of the Notebooks folder: one ".diary" file per notebook, named
// after its title. The stem must be a valid name on every system a synced
// folder may reach (no separators or reserved characters, no device names,
// no trailing dots or blanks) and short enough, in code points and in UTF-8
// bytes, for the strictest of them and for the native name rule (220 bytes
// with a " (n)" number and the extension).

export const DIARY_EXTENSION = '.diary';
export const DEFAULT_FILE_STEM = 'Notebook';
/** Longest stem, in code points, before a reserved name's "_". */
export const MAX_FILE_STEM_CHARS = 120;
/** Longest stem, in UTF-8 bytes, before a reserved name's "_". */
export const MAX_FILE_STEM_BYTES = 160;

const RESERVED_DEVICE_NAMES = new Set([
  'CON',
  'PRN',
  'AUX',
  'NUL',
  ...Array.from({ length: 9 }, (_, i) => `COM${i + 1}`),
  ...Array.from({ length: 9 }, (_, i) => `LPT${i + 1}`),
]);

// Separators, characters reserved on some systems, and C0 controls and DEL.
// eslint-disable-next-line no-control-regex
const UNSAFE_CHARACTER = /[\\/:*?"<>|\u0000-\u001f\u007f]/g;
const DOT_RUN = /\.{2,}/g;
const TRAILING_DOTS_AND_SPACES = /[. ]+$/;

/** Every UTF-16 code unit that is half of no pair becomes "_". */
export function replaceLoneSurrogates(text: string): string {
  return text.replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '_');
}

function utf8Length(codePoint: number): number {
  if (codePoint < 0x80) return 1;
  if (codePoint < 0x800) return 2;
  if (codePoint < 0x10000) return 3;
  return 4;
}

/**
 * The longest start of `text` with at most `maxChars` code points and at
 * most `maxBytes` UTF-8 bytes; a code point is never split.
 */
export function truncateByCharsAndBytes(text: string, maxChars: number, maxBytes: number): string {
  let chars = 0;
  let bytes = 0;
  let end = 0;
  for (const ch of text) {
    const size = utf8Length(ch.codePointAt(0)!);
    if (chars + 1 > maxChars || bytes + size > maxBytes) break;
    chars++;
    bytes += size;
    end += ch.length;
  }
  return text.slice(0, end);
}

function trimStemEnd(text: string): string {
  return text.replace(TRAILING_DOTS_AND_SPACES, '').trim();
}

/** The file stem for a notebook title ("Notebook" when nothing usable is left). */
export function safeFileStem(title: string): string {
  let stem = replaceLoneSurrogates(title).replace(UNSAFE_CHARACTER, '_').replace(DOT_RUN, '.');
  stem = trimStemEnd(stem);
  stem = trimStemEnd(truncateByCharsAndBytes(stem, MAX_FILE_STEM_CHARS, MAX_FILE_STEM_BYTES));
  if (stem === '') return DEFAULT_FILE_STEM;
  const dot = stem.indexOf('.');
  const head = dot < 0 ? stem : stem.slice(0, dot);
  if (!RESERVED_DEVICE_NAMES.has(head.trim().toUpperCase())) return stem;
  return `${head.trimEnd()}_${dot < 0 ? '' : stem.slice(dot)}`;
}

function stemOf(fileName: string): string {
  return fileName.toLowerCase().endsWith(DIARY_EXTENSION) ? fileName.slice(0, -DIARY_EXTENSION.length) : fileName;
}

/**
 * Whether a file name still fits a title: its stem is the title's stem,
 * case included, alone or followed by " (n)".
 */
export function fileNameMatchesTitle(fileName: string, title: string): boolean {
  const have = stemOf(fileName);
  const want = safeFileStem(title);
  if (have === want) return true;
  if (!have.startsWith(`${want} (`) || !have.endsWith(')')) return false;
  return /^[0-9]+$/.test(have.slice(want.length + 2, -1));
}

/**
 * The first of "stem.diary", "stem (1).diary", "stem (2).diary" … whose
 * lower-cased form is not in `taken` (lower-cased file names).
 */
export function uniqueDiaryFileName(title: string, taken: ReadonlySet<string>): string {
  const stem = safeFileStem(title);
  const plain = stem + DIARY_EXTENSION;
  if (!taken.has(plain.toLowerCase())) return plain;
  for (let n = 1; ; n++) {
    const name = `${stem} (${n})${DIARY_EXTENSION}`;
    if (!taken.has(name.toLowerCase())) return name;
  }
}
