// What the shelf shows, decided without React or the database: which
// notebooks match the search, in which order, how a tile's title is sized
// and what its avatar and date lines read. The home screen only renders it.

import type { Millis, Notebook } from '../data/records';

export type HomeSort = 'recent' | 'name' | 'created';

export const HOME_SORT_KEY = 'qv:homeSort';
const HOME_SORTS: readonly HomeSort[] = ['recent', 'name', 'created'];

/** The stored sort word, or "recent" for anything else, nothing, or unreadable storage. */
export function readHomeSort(storage: Pick<Storage, 'getItem'> | undefined = globalThis.localStorage): HomeSort {
  try {
    const word = storage?.getItem(HOME_SORT_KEY);
    return HOME_SORTS.includes(word as HomeSort) ? (word as HomeSort) : 'recent';
  } catch {
    return 'recent';
  }
}

/**
 * Sets the shelf's sort through `show`, then stores it as its bare word; a
 * refused write is ignored.
 */
export function setHomeSort(
  sort: HomeSort,
  show: (sort: HomeSort) => void,
  storage: Pick<Storage, 'setItem'> | undefined = globalThis.localStorage,
): void {
  show(sort);
  try {
    storage?.setItem(HOME_SORT_KEY, sort);
  } catch {
    // The choice holds for this visit of the shelf only.
  }
}

/** The search text as it is matched: trimmed and lower-cased the same in every locale. */
export function searchQuery(text: string): string {
  return text.trim().toLowerCase();
}

function isTrashed(n: Pick<Notebook, 'deletedAt'>): boolean {
  return n.deletedAt !== undefined && n.deletedAt !== null;
}

type ShelfNotebook = Pick<Notebook, 'title' | 'owner' | 'deletedAt' | 'updatedAt' | 'createdAt' | 'lastOpenedAt'>;

/**
 * The notebooks on the shelf: those outside the Trash whose title or owner
 * holds the search, sorted stably from the live query's order (`updatedAt`,
 * newest first). `compare` is the locale's base-strength comparison.
 */
export function shelfList<T extends ShelfNotebook>(
  notebooks: readonly T[],
  search: string,
  sort: HomeSort,
  compare: (a: string, b: string) => number = baseCompare,
): T[] {
  const q = searchQuery(search);
  const shown = notebooks.filter(
    (n) =>
      !isTrashed(n) &&
      (q === '' ||
        String(n.title ?? '')
          .toLowerCase()
          .includes(q) ||
        String(n.owner ?? '')
          .toLowerCase()
          .includes(q)),
  );
  const recent = (n: T) => (n.lastOpenedAt ? n.lastOpenedAt : n.updatedAt);
  // Array.prototype.sort is stable, so equal keys keep the query's order.
  if (sort === 'recent') shown.sort((a, b) => recent(b) - recent(a));
  else if (sort === 'name') shown.sort((a, b) => compare(String(a.title ?? ''), String(b.title ?? '')));
  else shown.sort((a, b) => b.createdAt - a.createdAt);
  return shown;
}

const baseCollator = new Intl.Collator(undefined, { sensitivity: 'base' });

/** The user's locale's comparison where case and accents do not count. */
export function baseCompare(a: string, b: string): number {
  return baseCollator.compare(a, b);
}

/** The notebooks in the Trash, newest deletion first; equal times keep the given order. */
export function trashList<T extends Pick<Notebook, 'deletedAt'>>(notebooks: readonly T[]): T[] {
  return notebooks.filter(isTrashed).sort((a, b) => (b.deletedAt ?? 0) - (a.deletedAt ?? 0));
}

/** The size class of a tile title by its length in UTF-16 units: "", "long" (over 18) or "longer" (over 40). */
export function tileTitleClass(title: string): '' | 'long' | 'longer' {
  if (title.length > 40) return 'longer';
  if (title.length > 18) return 'long';
  return '';
}

/** The avatar letter: the first whole code point of the trimmed owner, in upper case. */
export function avatarText(owner: string): string {
  const first = owner.trim().codePointAt(0);
  return first === undefined ? '' : String.fromCodePoint(first).toUpperCase();
}

const shelfDateFormat = () => new Intl.DateTimeFormat(undefined, { day: 'numeric', month: 'short', year: 'numeric' });

/** A "YYYY-MM-DD" date as that local day with day, short month and year; "" for none. */
export function formatShelfDate(date: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date ?? '');
  if (!m) return '';
  const day = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  if (Number.isNaN(day.getTime())) return '';
  return shelfDateFormat().format(day);
}

/** A moment's local date with day, short month and year. */
export function formatMomentDate(ms: Millis): string {
  return shelfDateFormat().format(new Date(ms));
}

/** "Never opened", or "Opened {date} · {time}" in the user's locale. */
export function lastOpenedText(ms: Millis | undefined): string {
  if (!ms) return 'Never opened';
  const time = new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit' }).format(new Date(ms));
  return `Opened ${formatMomentDate(ms)} · ${time}`;
}

/** The dim line of a Trash row: "{owner} · " when there is one, the page count, " pages · deleted " and the date. */
export function trashRowLine(owner: string, pageCount: number | undefined, deletedAt: Millis): string {
  const who = owner.trim() === '' ? '' : `${owner} · `;
  const count = pageCount === undefined ? '…' : String(pageCount);
  return `${who}${count} pages · deleted ${formatMomentDate(deletedAt)}`;
}

/** Today's date in UTC, the start date of a new notebook. */
export function todayUtc(now: Millis = Date.now()): string {
  return new Date(now).toISOString().slice(0, 10);
}
