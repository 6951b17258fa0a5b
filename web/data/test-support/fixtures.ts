// Small builders for tests: records with every required field, so a
// test names only what it is about.
import { db } from '../db';
import type { Notebook, Page } from '../records';

let counter = 0;

export function notebook(over: Partial<Notebook> = {}): Notebook {
  counter++;
  return {
    id: `nb-${String(counter).padStart(4, '0')}`,
    title: `Notebook ${counter}`,
    owner: '',
    startDate: '',
    theme: 'classic',
    createdAt: counter,
    updatedAt: counter,
    ...over,
  };
}

export function page(notebookId: string, pageNumber: number, over: Partial<Page> = {}): Page {
  counter++;
  return {
    id: `pg-${String(counter).padStart(4, '0')}`,
    notebookId,
    pageNumber,
    title: '',
    date: '',
    contentHTML: '',
    images: [],
    shapes: [],
    ink: null,
    tags: [],
    bookmarked: false,
    createdAt: 1,
    updatedAt: 1,
    ...over,
  };
}

/** Empties both stores. */
export async function clearDatabase(): Promise<void> {
  await db.transaction('rw', db.notebooks, db.pages, async () => {
    await db.notebooks.clear();
    await db.pages.clear();
  });
}

/** Stores a notebook with `count` pages and gives both back. */
export async function seedNotebook(over: Partial<Notebook> = {}, count = 0, pageOver: Partial<Page> = {}) {
  const nb = notebook(over);
  const pages = Array.from({ length: count }, (_, i) => page(nb.id, i + 1, pageOver));
  await db.notebooks.add(nb);
  await db.pages.bulkAdd(pages);
  return { nb, pages };
}

/** A local storage stand-in for the node environment. */
export function memoryStorage(): Storage {
  const map = new Map<string, string>();
  return {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    getItem: (k) => map.get(k) ?? null,
    key: (i) => [...map.keys()][i] ?? null,
    removeItem: (k) => void map.delete(k),
    setItem: (k, v) => void map.set(k, String(v)),
  };
}
