import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/db';
import { clearDatabase, notebook, seedNotebook } from '../data/test-support/fixtures';
import { provideServices } from '../shell/services';
import { createNamedNotebook, deleteForever, renameNotebook } from './home-actions';

beforeEach(async () => {
  await clearDatabase();
});

const titleOf = async (id: string) => (await db.notebooks.get(id))?.title;

describe('creating from the dialog', () => {
  it('a blank name takes the next free default title, asked at creation', async () => {
    await db.notebooks.bulkAdd([notebook({ title: 'Notebook #1' }), notebook({ title: 'Notebook #3', deletedAt: 1 })]);
    const made = await createNamedNotebook('   ', 'ocean', Date.UTC(2024, 0, 1, 23, 30));
    expect(made).toMatchObject({ title: 'Notebook #2', owner: '', theme: 'ocean', startDate: '2024-01-01' });
    expect(await db.pages.where('notebookId').equals(made.id).count()).toBe(1);
  });

  it('a name is trimmed and made unique against the Trash too', async () => {
    await db.notebooks.add(notebook({ title: 'Trip', deletedAt: 1 }));
    expect((await createNamedNotebook('  trip ', 'classic')).title).toBe('trip (1)');
  });
});

describe('renaming from the dialog', () => {
  it.each([
    ['Garden', 'Garden (1)'],
    ['  garden  ', 'garden (1)'],
    ['Recipes', 'Recipes (1)'],
    ['   ', 'Old'],
    ['OLD', 'OLD'],
  ])('renaming to %j gives %j', async (name, expected) => {
    const { nb } = await seedNotebook({ title: 'Old', updatedAt: 5 });
    await db.notebooks.bulkAdd([notebook({ title: 'Garden' }), notebook({ title: 'Recipes', deletedAt: 9 })]);
    await renameNotebook(nb.id, name);
    expect(await titleOf(nb.id)).toBe(expected);
  });

  it('a blank name writes nothing at all', async () => {
    const { nb } = await seedNotebook({ title: 'Old', updatedAt: 5 });
    await renameNotebook(nb.id, ' \t');
    expect((await db.notebooks.get(nb.id))!.updatedAt).toBe(5);
  });
});

describe('deleting for good', () => {
  const syncDrive = vi.fn(() => Promise.reject(new Error('offline')));
  beforeEach(() => {
    syncDrive.mockClear();
    provideServices({ syncDrive });
  });

  it.each([
    [true, true, 1],
    [true, false, 0],
    [false, true, 0],
  ])('with removal %s and Drive connected %s, starts %i quiet Drive run', async (remove, connected, runs) => {
    provideServices({ driveDeleteRemoteEnabled: () => remove, driveConnected: () => connected });
    const { nb } = await seedNotebook({ deletedAt: 1 }, 2);
    await expect(deleteForever(nb.id)).resolves.toBeUndefined();
    expect(await db.notebooks.count()).toBe(0);
    expect(await db.pages.count()).toBe(0);
    expect(syncDrive).toHaveBeenCalledTimes(runs);
    if (runs) expect(syncDrive).toHaveBeenCalledWith();
  });

  it('"all" empties the Trash and leaves the shelf', async () => {
    provideServices({ driveDeleteRemoteEnabled: () => false });
    await seedNotebook({ deletedAt: 1 }, 1);
    await seedNotebook({ deletedAt: 2 }, 1);
    const { nb: kept } = await seedNotebook({}, 1);
    await deleteForever('all');
    expect((await db.notebooks.toArray()).map((x) => x.id)).toEqual([kept.id]);
  });
});
