// The notebook and page records, the objects placed on pages, and the small
// vocabularies and title rules every part of the interface shares with them.
// Nothing here touches the database; the store applies these rules.

/** Milliseconds since the Unix epoch. */
export type Millis = number;

/** "YYYY-MM-DD" with no time zone, or "" for none. */
export type CalendarDate = string;

export type NotebookThemeId = 'classic' | 'minimal' | 'vintage' | 'forest' | 'ocean' | 'berry' | 'slate' | 'sunset' | 'mustard';

export interface NotebookTheme {
  id: NotebookThemeId;
  label: string;
  emoji: string;
}

/** The nine cover themes, in the order the pickers show them. */
export const NOTEBOOK_THEMES: readonly NotebookTheme[] = [
  { id: 'classic', label: 'Classic', emoji: '📕' },
  { id: 'minimal', label: 'Minimal', emoji: '📘' },
  { id: 'vintage', label: 'Vintage', emoji: '📙' },
  { id: 'forest', label: 'Forest', emoji: '📗' },
  { id: 'ocean', label: 'Ocean', emoji: '🩵' },
  { id: 'berry', label: 'Berry', emoji: '💜' },
  { id: 'slate', label: 'Slate', emoji: '🩶' },
  { id: 'sunset', label: 'Sunset', emoji: '🧡' },
  { id: 'mustard', label: 'Mustard', emoji: '🌻' },
];

export const DEFAULT_THEME: NotebookThemeId = 'classic';

/** True for one of the nine theme ids. */
export function isNotebookThemeId(value: unknown): value is NotebookThemeId {
  return typeof value === 'string' && NOTEBOOK_THEMES.some((t) => t.id === value);
}

export interface Notebook {
  id: string;
  title: string;
  owner: string;
  startDate: CalendarDate;
  theme: NotebookThemeId | string;
  createdAt: Millis;
  updatedAt: Millis;
  lastOpenedAt?: Millis;
  prevOpenedAt?: Millis;
  deletedAt?: Millis;
  /** Left page of the spread last shown; absent reads as 1. */
  lastPage?: number;
  /** 0.85, 1 or 1.25; absent reads as 1. */
  lineSpacing?: number;
  /** -16, 0 or 24 page units; absent reads as 0. */
  marginInset?: number;
  /** Absent reads as true. */
  showRuledLines?: boolean;
  coverImage?: Blob;
}

/** The 14 drawable kinds in the order of the shapes menu, then the sticky note. */
export const SHAPE_KINDS = [
  'rectangle',
  'rounded',
  'ellipse',
  'triangle',
  'rtriangle',
  'diamond',
  'pentagon',
  'hexagon',
  'star',
  'heart',
  'arrow',
  'plus',
  'chevron',
  'line',
  'note',
] as const;

export type ShapeKind = (typeof SHAPE_KINDS)[number];

/** True for one of the stored shape kinds, the sticky note included. */
export function isShapeKind(value: unknown): value is ShapeKind {
  return typeof value === 'string' && (SHAPE_KINDS as readonly string[]).includes(value);
}

/** A picture placed freely on a page; the box is in page units. */
export interface PlacedImage {
  id: string;
  blob: Blob;
  x: number;
  y: number;
  width: number;
  height: number;
  /** Degrees clockwise about the box's centre, in [0, 360). */
  rotation: number;
}

/** A shape or sticky note placed on a page; the box is in page units. */
export interface PlacedShape {
  id: string;
  kind: ShapeKind;
  x: number;
  y: number;
  width: number;
  height: number;
  rotation: number;
  /** "#rrggbb": outline of a shape, bar of a line, text of a note. */
  color: string;
  /** The page's text flows around the object instead of under it. */
  wrap: boolean;
  /** Sticky notes only: the writing, at most NOTE_TEXT_MAX code units. */
  text?: string;
  /** Sticky notes only: the paper colour; read through noteFillOrDefault. */
  fill?: string;
}

export interface Page {
  id: string;
  notebookId: string;
  /** From 1, contiguous within its notebook. */
  pageNumber: number;
  title: string;
  date: CalendarDate;
  contentHTML: string;
  images: PlacedImage[];
  /** Older records may lack it; it reads as an empty list. */
  shapes?: PlacedShape[];
  /** PNG of the drawing layer, 1120 × 1520 pixels, or null when never drawn. */
  ink: Blob | null;
  tags: string[];
  bookmarked: boolean;
  showDate?: boolean;
  showTitle?: boolean;
  showTags?: boolean;
  createdAt: Millis;
  updatedAt: Millis;
}

/** The header fields of a page. */
export type PageHeaderFields = Pick<Page, 'date' | 'title' | 'tags' | 'showDate' | 'showTitle' | 'showTags'>;

export const NOTE_TEXT_MAX = 3000;

export interface NamedColor {
  name: string;
  value: string;
}

/** The sticky-note papers; the first is the default. */
export const NOTE_COLORS: readonly NamedColor[] = [
  { name: 'Yellow', value: '#fff3a3' },
  { name: 'Pink', value: '#ffc9dd' },
  { name: 'Blue', value: '#cde9ff' },
  { name: 'Green', value: '#cdf2c4' },
  { name: 'Orange', value: '#ffd9a8' },
];

/** The highlighter's colours. */
export const HIGHLIGHT_COLORS: readonly NamedColor[] = [
  { name: 'Yellow', value: '#fff176' },
  { name: 'Green', value: '#a8f0a0' },
  { name: 'Pink', value: '#ffb3d1' },
  { name: 'Blue', value: '#a5d8ff' },
  { name: 'Orange', value: '#ffcc80' },
];

export const NOTE_MIN_SIZE = 90;
export const NOTE_MAX_SIZE = 300;
export const NOTE_DEFAULT_SIZE = 150;
export const NOTE_TEXT_COLOR = '#2a2a2a';

function hex(bytes: Uint8Array): string {
  let out = '';
  for (const b of bytes) out += b.toString(16).padStart(2, '0');
  return out;
}

function randomBytes(count: number): Uint8Array {
  const bytes = new Uint8Array(count);
  const c = typeof globalThis.crypto !== 'undefined' ? globalThis.crypto : undefined;
  if (c && typeof c.getRandomValues === 'function') {
    c.getRandomValues(bytes);
  } else {
    for (let i = 0; i < count; i++) bytes[i] = Math.floor(Math.random() * 256);
  }
  return bytes;
}

/**
 * Builds a version-4 UUID from 16 random bytes. Used where crypto.randomUUID
 * is missing: it exists only in secure contexts, and older web views lack it.
 */
export function uuidFromBytes(bytes: Uint8Array): string {
  const b = bytes.slice(0, 16);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = hex(b);
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20, 32)}`;
}

/** A new random version-4 UUID: lower case, 36 characters with hyphens. */
export function newId(): string {
  const c = typeof globalThis.crypto !== 'undefined' ? globalThis.crypto : undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID().toLowerCase();
  return uuidFromBytes(randomBytes(16));
}

// The C0 controls and DEL.
// eslint-disable-next-line no-control-regex -- matching control characters is the point
const CONTROL_RUN = /[\u0000-\u001f\u007f]+/g;
// Unicode White_Space plus U+FEFF. JavaScript's \s covers all of it except
// U+0085 (NEXT LINE), which is added by hand.
const WHITE_SPACE_RUN = /[\s\u0085]+/g;
const EDGE_BLANKS = /^ +| +$/g;

export const TITLE_MAX = 100;

/** A title with control characters and white-space runs made single blanks, trimmed, at most 100 UTF-16 units. */
export function normalizeTitle(text: string): string {
  const flat = String(text ?? '')
    .replace(CONTROL_RUN, ' ')
    .replace(WHITE_SPACE_RUN, ' ')
    .replace(EDGE_BLANKS, '');
  return flat.slice(0, TITLE_MAX).replace(EDGE_BLANKS, '');
}

/** Locale-independent lower case, the form titles are compared in. */
export function titleKey(title: string): string {
  return title.trim().toLowerCase();
}

/**
 * The normalised title, or the first of "title (1)", "title (2)" … whose
 * lower-case form is not in `taken` (trimmed, lower-cased titles).
 */
export function uniqueTitle(title: string, taken: ReadonlySet<string>): string {
  const n = normalizeTitle(title);
  if (!taken.has(n.toLowerCase())) return n;
  for (let i = 1; ; i++) {
    const candidate = `${n} (${i})`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

/** True only for "#" followed by exactly six hexadecimal digits. */
export function isHexColor(value: unknown): value is string {
  return typeof value === 'string' && HEX_COLOR.test(value);
}

/** The note's fill when it is a valid colour, else the default paper. */
export function noteFillOrDefault(fill: unknown): string {
  return isHexColor(fill) ? fill : NOTE_COLORS[0].value;
}

/** Rounds to a whole number (halves up) and limits to 90 … 300 units. */
export function clampNoteSize(value: number): number {
  const rounded = Math.floor(value + 0.5);
  if (Number.isNaN(rounded)) return NOTE_MIN_SIZE;
  return Math.min(NOTE_MAX_SIZE, Math.max(NOTE_MIN_SIZE, rounded));
}

/** A page's shapes, with a missing list read as empty. */
export function shapesOf(page: Pick<Page, 'shapes'>): PlacedShape[] {
  return page.shapes ?? [];
}

/**
 * Whether each header row shows: the page's explicit flag when it has one,
 * else always on page 1 and elsewhere only when the field has a value.
 */
export const pageFieldVisible = {
  date(page: Page): boolean {
    return page.showDate ?? (page.pageNumber === 1 || page.date !== '');
  },
  title(page: Page): boolean {
    return page.showTitle ?? (page.pageNumber === 1 || page.title !== '');
  },
  tags(page: Page): boolean {
    return page.showTags ?? (page.pageNumber === 1 || (page.tags ?? []).length > 0);
  },
};

/** A new picture on a page, unrotated. */
export function newPlacedImage(blob: Blob, x: number, y: number, width: number, height: number): PlacedImage {
  return { id: newId(), blob, x, y, width, height, rotation: 0 };
}

/** A new shape, unrotated, lying under the text. */
export function newPlacedShape(kind: ShapeKind, x: number, y: number, width: number, height: number, color: string): PlacedShape {
  return { id: newId(), kind, x, y, width, height, rotation: 0, color, wrap: false };
}

/** A new empty 150 × 150 sticky note that the text flows around. */
export function newStickyNote(x: number, y: number, fill: string): PlacedShape {
  return {
    id: newId(),
    kind: 'note',
    x,
    y,
    width: NOTE_DEFAULT_SIZE,
    height: NOTE_DEFAULT_SIZE,
    rotation: 0,
    color: NOTE_TEXT_COLOR,
    wrap: true,
    text: '',
    fill,
  };
}
