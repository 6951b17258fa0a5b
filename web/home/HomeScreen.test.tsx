// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/db';
import { clearDatabase, notebook } from '../data/test-support/fixtures';
import { HomeScreen } from './HomeScreen';

const failing = vi.hoisted(() => ({ names: new Set<string>() }));
vi.mock('../data/store', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../data/store')>();
  const guard =
    <A extends unknown[], R>(name: string, fn: (...args: A) => Promise<R>) =>
    (...args: A): Promise<R> =>
      failing.names.has(name) ? Promise.reject(new Error('disk full')) : fn(...args);
  return {
    ...actual,
    createNotebook: guard('createNotebook', actual.createNotebook),
    updateNotebook: guard('updateNotebook', actual.updateNotebook),
    trashNotebook: guard('trashNotebook', actual.trashNotebook),
    deleteNotebookForever: guard('deleteNotebookForever', actual.deleteNotebookForever),
  };
});

beforeEach(() => {
  failing.names.clear();
  localStorage.clear();
});
afterEach(async () => {
  cleanup();
  await clearDatabase();
});

async function showShelf(notebooks: Parameters<typeof notebook>[0][] = []) {
  await db.notebooks.bulkAdd(notebooks.map((n) => notebook(n)));
  const onOpen = vi.fn();
  render(<HomeScreen onOpen={onOpen} />);
  await waitFor(() =>
    expect(document.querySelectorAll('.shelf .mini-cover:not(.new)').length).toBe(notebooks.filter((n) => !n?.deletedAt).length),
  );
  return onOpen;
}

const tiles = () => [...document.querySelectorAll('.shelf .mini-cover-title')].map((e) => e.textContent);
const click = async (el: Element) => {
  await act(async () => {
    fireEvent.click(el);
  });
};

describe('shelf', () => {
  it('an empty shelf shows the Create tile alone; a search without match quotes it as typed', async () => {
    await showShelf();
    expect(document.querySelectorAll('.shelf-item')).toHaveLength(1);
    expect(document.querySelector('.shelf-empty')).toBeNull();
    fireEvent.change(screen.getByLabelText('Search notebooks by title or owner'), { target: { value: '  ANN ' } });
    expect(document.querySelector('.shelf-empty')!.textContent).toBe('No notebooks match “ANN”.');
  });

  it('keeps the sort choice for the next visit', async () => {
    await showShelf([
      { title: 'b', createdAt: 2 },
      { title: 'a', createdAt: 1 },
    ]);
    fireEvent.change(screen.getByLabelText('Sort notebooks'), { target: { value: 'name' } });
    expect(tiles()).toEqual(['a', 'b']);
    expect(localStorage.getItem('qv:homeSort')).toBe('name');
    cleanup();
    await showShelf();
    expect((screen.getByLabelText('Sort notebooks') as HTMLSelectElement).value).toBe('name');
  });

  it('opening records the opening and hands the id on at once', async () => {
    const onOpen = await showShelf([{ id: 'nb-open', title: 'Diary' }]);
    await click(screen.getByTitle('Open Diary'));
    expect(onOpen).toHaveBeenCalledWith('nb-open');
    await waitFor(async () => expect((await db.notebooks.get('nb-open'))!.lastOpenedAt).toBeGreaterThan(0));
  });
});

describe('a failed store write leaves its dialog as it was', () => {
  it.each([
    ['createNotebook', () => screen.getByText('Create new notebook'), 'Create', 'New notebook'],
    ['updateNotebook', () => screen.getByText('Rename'), 'Rename', 'Rename notebook'],
    ['trashNotebook', () => screen.getByText('Delete'), 'Move to Trash', 'Delete notebook'],
  ])('%s', async (name, opener, action, dialog) => {
    const onOpen = await showShelf([{ title: 'Diary' }]);
    failing.names.add(name);
    await click(opener());
    const box = screen.getByRole(name === 'trashNotebook' ? 'alertdialog' : 'dialog', { name: dialog });
    const field = box.querySelector('input');
    if (field) fireEvent.change(field, { target: { value: 'Typed name' } });
    await click(within(box).getByRole('button', { name: action }));
    expect(screen.getByRole(name === 'trashNotebook' ? 'alertdialog' : 'dialog', { name: dialog })).toBe(box);
    if (field) expect(field.value).toBe('Typed name');
    expect(tiles()).toEqual(['Diary']);
    expect(onOpen).not.toHaveBeenCalled();
    expect(document.querySelector('.top-banner')).toBeNull();
  });
});

describe('Trash view', () => {
  const openTrash = async () => {
    await click(screen.getByRole('button', { name: /Menu/ }));
    await click(screen.getByRole('menuitem', { name: /^Trash/ }));
    return screen.getByRole('dialog', { name: 'Trash' });
  };

  it('asks one question at a time, keeps it when deleting fails, and forgets it when closed', async () => {
    await showShelf([
      { title: 'First', deletedAt: 20 },
      { title: 'Second', deletedAt: 10 },
    ]);
    let trash = await openTrash();
    const rows = () => [...trash.querySelectorAll('.trash-row')] as HTMLElement[];
    expect(rows().map((r) => r.querySelector('.trash-title')!.textContent)).toEqual(['First', 'Second']);
    await click(within(rows()[0]).getByRole('button', { name: 'Delete forever' }));
    await click(within(rows()[1]).getByRole('button', { name: 'Delete forever' }));
    expect(rows().map((r) => !!within(r).queryByText('Delete forever?'))).toEqual([false, true]);

    failing.names.add('deleteNotebookForever');
    await click(within(rows()[1]).getByRole('button', { name: 'Delete forever' }));
    expect(within(rows()[1]).getByText('Delete forever?')).toBeTruthy();
    expect(await db.notebooks.count()).toBe(2);

    await click(within(trash).getByRole('button', { name: 'Close' }));
    trash = await openTrash();
    expect(within(trash).queryByText('Delete forever?')).toBeNull();
    expect(within(trash).getAllByRole('button', { name: 'Restore' })).toHaveLength(2);
  });
});
