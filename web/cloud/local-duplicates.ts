// Local notebooks that hold the same pages, by content fingerprint, for the
// duplicates dialog. The copy to keep comes first in each group.
import { countPages } from '../data/store';
import { localFingerprint } from '../files/fingerprint';
import { notebooksInKeyOrder } from './drive-maps';

export interface LocalDuplicateCopy {
  id: string;
  title: string;
  pages: number;
  createdAt: number;
  updatedAt: number;
}

export interface LocalDuplicateGroup {
  copies: LocalDuplicateCopy[];
}

/** True when the title ends in a numbering suffix such as " (2)". */
export function hasNumberSuffix(title: string): boolean {
  return /\s\(\d+\)$/.test(title);
}

/** Unnumbered titles first, then oldest first. */
export function keepOrder(a: LocalDuplicateCopy, b: LocalDuplicateCopy): number {
  return Number(hasNumberSuffix(a.title)) - Number(hasNumberSuffix(b.title)) || a.createdAt - b.createdAt;
}

/** Groups of two or more notebooks outside the Trash with the same pages, in the order of their first copy. */
export async function findLocalDuplicates(): Promise<LocalDuplicateGroup[]> {
  const groups = new Map<string, LocalDuplicateCopy[]>();
  for (const nb of await notebooksInKeyOrder()) {
    if (nb.deletedAt !== undefined && nb.deletedAt !== null) continue;
    const fingerprint = await localFingerprint(nb.id);
    const copy = {
      id: nb.id,
      title: String(nb.title ?? ''),
      pages: await countPages(nb.id),
      createdAt: nb.createdAt,
      updatedAt: nb.updatedAt,
    };
    groups.set(fingerprint, [...(groups.get(fingerprint) ?? []), copy]);
  }
  return [...groups.values()].filter((c) => c.length >= 2).map((copies) => ({ copies: copies.sort(keepOrder) }));
}
