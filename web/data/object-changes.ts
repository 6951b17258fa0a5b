// Rebasing a caller's objects change onto the page as stored.
//
// Callers such as the toolbar build new `images` or `shapes` lists from the
// page record they hold, which may be older than what is stored when two
// inserts follow each other quickly. Writing such a list as it is would drop
// whatever the earlier write added. Instead the change is read as what it
// does to the caller's copy (objects added, removed or altered, by id) and
// that is applied to the fresh lists.

import type { Page, PlacedImage, PlacedShape } from './records';

export interface ObjectListChanges {
  images?: PlacedImage[];
  shapes?: PlacedShape[];
}

interface HasId {
  id: string;
}

function sameObject(a: object, b: object): boolean {
  if (a === b) return true;
  const ak = Object.keys(a);
  const bk = Object.keys(b);
  if (ak.length !== bk.length) return false;
  return ak.every((k) => (a as Record<string, unknown>)[k] === (b as Record<string, unknown>)[k]);
}

/** Applies the difference between `base` and `next` to `fresh`, matching objects by id. */
export function rebaseList<T extends HasId>(base: readonly T[], next: readonly T[], fresh: readonly T[]): T[] {
  const baseById = new Map(base.map((o) => [o.id, o]));
  const nextById = new Map(next.map((o) => [o.id, o]));
  const removed = new Set(base.filter((o) => !nextById.has(o.id)).map((o) => o.id));
  const altered = new Map<string, T>();
  for (const o of next) {
    const before = baseById.get(o.id);
    if (before && !sameObject(before, o)) altered.set(o.id, o);
  }
  const out = fresh.filter((o) => !removed.has(o.id)).map((o) => altered.get(o.id) ?? o);
  const present = new Set(out.map((o) => o.id));
  for (const o of next) {
    if (!baseById.has(o.id) && !present.has(o.id)) {
      out.push(o);
      present.add(o.id);
    }
  }
  return out;
}

/** The caller's changes made from `base`, re-applied to the stored page `fresh`. */
export function rebaseObjectChanges(
  base: Pick<Page, 'images' | 'shapes'>,
  changes: ObjectListChanges,
  fresh: Pick<Page, 'images' | 'shapes'>,
): ObjectListChanges {
  const out: ObjectListChanges = {};
  if (changes.images) out.images = rebaseList(base.images ?? [], changes.images, fresh.images ?? []);
  if (changes.shapes) out.shapes = rebaseList(base.shapes ?? [], changes.shapes, fresh.shapes ?? []);
  return out;
}
