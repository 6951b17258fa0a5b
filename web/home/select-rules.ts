// Select mode's picks and the texts of its dialogs, decided without React or
// the database. Picks keep the order in which they were made; that order
// decides the merged pages, the printed sheets and the backed-up files.

import type { Notebook } from '../data/records';

/** The pick list without `id` when it holds it, else with `id` appended. */
export function togglePick(picks: readonly string[], id: string): string[] {
  return picks.includes(id) ? picks.filter((p) => p !== id) : [...picks, id];
}

/** A tile's badge: its place in the pick list from 1, or "" when it is not picked. */
export function pickBadge(picks: readonly string[], id: string): string {
  const at = picks.indexOf(id);
  return at < 0 ? '' : String(at + 1);
}

/** The picked notebooks in pick order; an id no longer stored is passed over. */
export function pickedNotebooks<T extends Pick<Notebook, 'id'>>(picks: readonly string[], all: readonly T[]): T[] {
  const byId = new Map(all.map((n) => [n.id, n] as const));
  return picks.flatMap((id) => {
    const n = byId.get(id);
    return n ? [n] : [];
  });
}

/**
 * Whether "Select all" would change anything: the picks must be exactly the
 * notebooks shown, in the shelf's order, for it to be spent. Comparing the
 * counts alone would disable it when hidden picks happen to match the number
 * of notebooks a search shows.
 */
export function canSelectAll(picks: readonly string[], shelf: readonly Pick<Notebook, 'id'>[]): boolean {
  if (shelf.length === 0) return false;
  return picks.length !== shelf.length || shelf.some((n, i) => picks[i] !== n.id);
}

/** The notebooks shown, in the shelf's order, as the new pick list. */
export function selectAllPicks(shelf: readonly Pick<Notebook, 'id'>[]): string[] {
  return shelf.map((n) => n.id);
}

/** The title a merge gets: the trimmed name, or the suggested default when that is blank. */
export function mergeTitle(name: string, suggested: string): string {
  const t = name.trim();
  return t === '' ? suggested : t;
}

/** The note after a merge, quoting the merged notebook's final title. */
export function mergeNote(title: string, trashed: boolean): string {
  return trashed ? `Merged into “${title}”. The originals are in Trash.` : `Merged into “${title}”. The originals were kept.`;
}

/** The Merge dialog's line on the order of the pages. */
export function mergeOrderText(picked: readonly Pick<Notebook, 'title'>[]): string {
  return `Pages are joined in the order you selected them: ${picked.map((n) => n.title).join(' → ')}.`;
}

/** "Print 1 notebook" or "Print {n} notebooks". */
export function printHeading(count: number): string {
  return count === 1 ? 'Print 1 notebook' : `Print ${count} notebooks`;
}

/** "In selection order: {title} ({k} pages), …." */
export function printOrderText(entries: readonly { title: string; pageCount: number }[]): string {
  return `In selection order: ${entries.map((e) => `${e.title} (${e.pageCount} pages)`).join(', ')}.`;
}

/** "Move 1 notebook to Trash?" or "Move {n} notebooks to Trash?". */
export function bulkTrashHeading(count: number): string {
  return count === 1 ? 'Move 1 notebook to Trash?' : `Move ${count} notebooks to Trash?`;
}

/** The page side a sheet is drawn as: even page numbers are left pages. */
export function sheetSide(pageNumber: number): 'left' | 'right' {
  return pageNumber % 2 === 0 ? 'left' : 'right';
}
