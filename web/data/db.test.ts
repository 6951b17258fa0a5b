import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { db, onTableWrite, type TableWrite } from './db';
import type { Page } from './records';
import { clearDatabase, notebook, page } from './test-support/fixtures';

const stops: Array<() => void> = [];
afterEach(async () => {
  while (stops.length) stops.pop()!();
  await clearDatabase();
});

describe('the quillet database', () => {
  it('opens as "quillet" with the two stores and their indexes', async () => {
    await db.open();
    expect(db.name).toBe('quillet');
    expect(db.verno).toBe(1);
    expect(db.tables.map((t) => t.name).sort()).toEqual(['notebooks', 'pages']);
    expect(db.pages.schema.indexes.map((i) => i.name).sort()).toEqual(
      ['[notebookId+pageNumber]', 'bookmarked', 'notebookId', 'pageNumber'].sort(),
    );
    expect(db.notebooks.schema.indexes.map((i) => i.name)).toEqual(['updatedAt']);
  });
});

describe('onTableWrite', () => {
  it('reports creates, updates and deletes once they succeed', async () => {
    const seen: TableWrite<Page>[] = [];
    for (const kind of ['creating', 'updating', 'deleting'] as const) {
      stops.push(onTableWrite('pages', kind, (w) => seen.push(w)));
    }
    const p = page('n', 1);
    await db.pages.add(p);
    await db.pages.update(p.id, { title: 'T' });
    await db.pages.delete(p.id);
    expect(seen.map((w) => [w.kind, w.key])).toEqual([
      ['creating', p.id],
      ['updating', p.id],
      ['deleting', p.id],
    ]);
    expect(seen[1].record!.title).toBe('T');
  });

  it('reports nothing for a failed add', async () => {
    const seen: string[] = [];
    stops.push(onTableWrite('notebooks', 'creating', (w) => seen.push(w.key)));
    const nb = notebook();
    await db.notebooks.add(nb);
    await expect(db.notebooks.add({ ...nb, title: 'again' })).rejects.toThrow();
    expect(seen).toEqual([nb.id]);
    expect((await db.notebooks.get(nb.id))!.title).toBe(nb.title);
  });

  it('stops reporting after unsubscribing, and a throwing subscriber never fails the write', async () => {
    const seen: string[] = [];
    const stop = onTableWrite('notebooks', 'creating', (w) => seen.push(w.key));
    stops.push(
      onTableWrite('notebooks', 'creating', () => {
        throw new Error('subscriber bug');
      }),
    );
    stop();
    const original = console.error;
    console.error = () => {};
    try {
      await db.notebooks.add(notebook({ id: 'x' }));
    } finally {
      console.error = original;
    }
    expect(seen).toEqual([]);
    expect(await db.notebooks.get('x')).toBeDefined();
  });
});
