// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/db';
import { clearDatabase, notebook, page } from '../data/test-support/fixtures';
import { AppProvider } from '../shell/AppContext';
import { provideServices, services } from '../shell/services';
import { HomeScreen } from './HomeScreen';

// Store writes that fail while their name is in `names`, wait while it has a
// gate (a promise the test releases), and are counted in `calls`.
const failing = vi.hoisted(() => ({ names: new Set<string>(), gates: new Map<string, Promise<void>>(), calls: [] as string[] }));
vi.mock('../data/store', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../data/store')>();
  const guard =
    <A extends unknown[], R>(name: string, fn: (...args: A) => Promise<R>) =>
    async (...args: A): Promise<R> => {
      failing.calls.push(name);
      await failing.gates.get(name);
      if (failing.names.has(name)) throw new Error('disk full');
      return fn(...args);
    };
  return {
    ...actual,
    createNotebook: guard('createNotebook', actual.createNotebook),
    updateNotebook: guard('updateNotebook', actual.updateNotebook),
    trashNotebook: guard('trashNotebook', actual.trashNotebook),
    deleteNotebookForever: guard('deleteNotebookForever', actual.deleteNotebookForever),
    mergeNotebooks: guard('mergeNotebooks', actual.mergeNotebooks),
  };
});

/** Holds the store write `name` until the returned function is called. */
function holdWrite(name: string): () => void {
  let release = () => {};
  failing.gates.set(name, new Promise<void>((ok) => (release = ok)));
  return () => {
    failing.gates.delete(name);
    release();
  };
}

beforeEach(() => {
  failing.names.clear();
  failing.gates.clear();
  failing.calls.length = 0;
  localStorage.clear();
});
afterEach(async () => {
  cleanup();
  await clearDatabase();
});

async function showShelf(notebooks: Parameters<typeof notebook>[0][] = []) {
  await db.notebooks.bulkAdd(notebooks.map((n) => notebook(n)));
  const onOpen = vi.fn();
  render(
    <AppProvider>
      <HomeScreen onOpen={onOpen} />
    </AppProvider>,
  );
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

describe('Menu', () => {
  it('lists every entry in order; the animations box leaves it open, an entry and Escape close it', async () => {
    await showShelf([{ title: 'Diary' }]);
    await click(screen.getByRole('button', { name: /Menu/ }));
    const menu = screen.getByRole('menu', { name: 'Menu' });
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((b) => b.querySelector('.menu-item-label')?.textContent ?? b.textContent),
    ).toEqual([
      'Restore from a backup folder…',
      'Save all notebooks to a folder…',
      'Notebooks folder…',
      'Google Drive backup…',
      'Full screen',
      'Trash',
      'Help & tutorial',
      'Check for updates…',
      'Privacy policy',
      'Terms of use',
    ]);
    expect([...menu.querySelectorAll('.home-menu-group')].map((g) => g.textContent)).toEqual([
      'Backup & restore',
      'Preferences',
      'Notebooks',
      'Help',
    ]);
    expect(menu.querySelector('.menu-version')!.textContent).toMatch(/ · Version /);

    await click(within(menu).getByLabelText('Reduce animations'));
    expect((within(menu).getByLabelText('Reduce animations') as HTMLInputElement).checked).toBe(true);
    const checks = vi.fn();
    window.addEventListener('qv:check-updates', checks);
    await click(within(menu).getByRole('menuitem', { name: 'Check for updates…' }));
    window.removeEventListener('qv:check-updates', checks);
    expect(checks).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('menu')).toBeNull();

    await click(screen.getByRole('button', { name: /Menu/ }));
    await click(screen.getByRole('menuitem', { name: 'Help & tutorial' }));
    // The panel's code loads when it first opens.
    expect(await screen.findByRole('dialog', { name: 'Help and tutorial' })).toBeTruthy();
    await click(screen.getByRole('button', { name: /Menu/ }));
    await act(async () => {
      fireEvent.keyDown(window, { key: 'Escape' });
    });
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('select mode', () => {
  const bar = () => screen.getByRole('toolbar', { name: 'Selected notebooks' });
  const badges = () =>
    [...document.querySelectorAll('.shelf-item:not(:first-child)')].map((t) => t.querySelector('.pick-badge')?.textContent);

  it('keeps picks in order and merges them in that order under the next default title', async () => {
    await db.pages.bulkAdd([
      page('nb-b', 1, { title: 'B1' }),
      page('nb-c', 1, { title: 'C1' }),
      page('nb-c', 2, { title: 'C2' }),
      page('nb-a', 1, { title: 'A1' }),
    ]);
    await showShelf([
      { id: 'nb-a', title: 'A', updatedAt: 30 },
      { id: 'nb-b', title: 'B', updatedAt: 20 },
      { id: 'nb-c', title: 'C', updatedAt: 10 },
      { id: 'nb-1', title: 'Notebook #1', updatedAt: 5 },
    ]);
    await click(screen.getByRole('button', { name: 'Select' }));
    for (const t of ['C', 'A', 'B', 'A']) await click(screen.getByTitle(`Select ${t}`));
    expect(badges()).toEqual(['', '2', '1', '']);
    expect(within(bar()).getByText('2 selected')).toBeTruthy();

    await click(within(bar()).getByRole('button', { name: 'Merge…' }));
    const dialog = screen.getByRole('dialog', { name: 'Merge notebooks' });
    expect(within(dialog).getByText('Pages are joined in the order you selected them: C → B.')).toBeTruthy();
    await click(within(dialog).getByRole('button', { name: 'Merge' }));
    await waitFor(() => expect(screen.getByRole('status').textContent).toContain('Merged into “Notebook #2”. The originals are in Trash.'));
    const merged = (await db.notebooks.toArray()).find((n) => n.title === 'Notebook #2')!;
    const pages = (await db.pages.where('notebookId').equals(merged.id).sortBy('pageNumber')).map((p) => p.title);
    expect(pages).toEqual(['C1', 'C2', 'B1']);
    expect(screen.queryByRole('toolbar')).toBeNull();
    // The shelf follows the stored notebooks, which may answer after the banner.
    await waitFor(() => expect(tiles()).toEqual(['Notebook #2', 'A', 'Notebook #1']));
  });

  it('Select all under a search picks the notebooks shown even when as many hidden ones are picked', async () => {
    await showShelf([
      { id: 'x1', title: 'x one', updatedAt: 40 },
      { id: 'x2', title: 'x two', updatedAt: 30 },
      { id: 'y1', title: 'y one', updatedAt: 20 },
      { id: 'y2', title: 'y two', updatedAt: 10 },
    ]);
    await click(screen.getByRole('button', { name: 'Select' }));
    await click(screen.getByTitle('Select x one'));
    await click(screen.getByTitle('Select x two'));
    fireEvent.change(screen.getByLabelText('Search notebooks by title or owner'), { target: { value: 'y' } });
    const all = within(bar()).getByRole('button', { name: 'Select all' }) as HTMLButtonElement;
    expect(within(bar()).getByText('2 selected')).toBeTruthy();
    expect(all.disabled).toBe(false);
    await click(all);
    expect(badges()).toEqual(['1', '2']);
    expect(all.disabled).toBe(true);
  });

  it('prints the picks as sheets notebook after notebook, left and right pages alternating', async () => {
    await db.pages.bulkAdd([page('nb-3', 1), page('nb-3', 2), page('nb-3', 3), page('nb-2', 1), page('nb-2', 2)]);
    await showShelf([
      { id: 'nb-2', title: 'Two', theme: 'forest' },
      { id: 'nb-3', title: 'Three' },
    ]);
    await click(screen.getByRole('button', { name: 'Select' }));
    const printButton = within(bar()).getByRole('button', { name: 'Print…' }) as HTMLButtonElement;
    expect(printButton.disabled).toBe(true);
    await click(screen.getByTitle('Select Three'));
    await click(screen.getByTitle('Select Two'));
    await click(printButton);
    const dialog = await screen.findByRole('dialog', { name: 'Print notebooks' });
    expect(within(dialog).getByText('In selection order: Three (3 pages), Two (2 pages).')).toBeTruthy();
    const sheets = [...document.querySelectorAll('.print-root .print-sheet')];
    const plain = notebook().theme;
    expect(sheets.map((s) => (s.parentElement as HTMLElement).dataset.theme)).toEqual([plain, plain, plain, 'forest', 'forest']);
    expect(sheets.map((s) => s.querySelector('.page')!.classList.contains('left'))).toEqual([false, true, false, false, true]);
    await click(within(dialog).getByRole('button', { name: 'Close' }));
    expect(document.querySelector('.print-root')).toBeNull();
    expect(screen.getByRole('toolbar')).toBeTruthy();
  });

  it('moves the picks to the Trash only when asked and keeps the question when a move fails', async () => {
    await showShelf([{ title: 'One' }, { title: 'Two' }, { title: 'Three' }]);
    await click(screen.getByRole('button', { name: 'Select' }));
    await click(screen.getByTitle('Select One'));
    await click(screen.getByTitle('Select Three'));
    await click(within(bar()).getByRole('button', { name: 'Delete' }));
    const question = screen.getByRole('alertdialog', { name: 'Delete notebooks' });
    expect(within(question).getByText('Move 2 notebooks to Trash?')).toBeTruthy();
    failing.names.add('trashNotebook');
    await click(within(question).getByRole('button', { name: 'Move to Trash' }));
    expect(screen.getByRole('alertdialog', { name: 'Delete notebooks' })).toBe(question);
    failing.names.clear();
    await click(within(question).getByRole('button', { name: 'Move to Trash' }));
    // The shelf's list and the question's closing are two renders, in either order.
    await waitFor(() => {
      expect(tiles()).toEqual(['Two']);
      expect(screen.queryByRole('alertdialog')).toBeNull();
    });
    expect(screen.queryByRole('toolbar')).toBeNull();
    expect(document.querySelector('.top-banner')).toBeNull();
  });
});

describe('restore from files', () => {
  const original = services.restoreBackup;
  afterEach(() => provideServices({ restoreBackup: original }));

  const choose = async (names: string[]) => {
    const input = document.querySelector('input[type="file"]') as HTMLInputElement;
    expect(input.accept).toBe('.diary,application/json');
    const files = names.map((n) => new File(['{}'], n));
    Object.defineProperty(input, 'files', { configurable: true, value: files });
    await act(async () => {
      fireEvent.change(input);
    });
    await act(async () => {});
  };

  it('opens the one restored notebook, or picks it in select mode', async () => {
    provideServices({ restoreBackup: async () => (await db.notebooks.get('nb-r'))! });
    const onOpen = await showShelf([{ id: 'nb-r', title: 'Restored' }]);
    // The restore reads the file and the store, which can take longer than one flush.
    await choose(['r.diary']);
    await waitFor(() => expect(onOpen).toHaveBeenCalledWith('nb-r'));
    expect(document.querySelector('.top-banner')).toBeNull();

    onOpen.mockClear();
    await click(screen.getByRole('button', { name: 'Select' }));
    await choose(['r.diary']);
    await waitFor(() => expect(document.querySelector('.pick-badge')?.textContent).toBe('1'));
    expect(onOpen).not.toHaveBeenCalled();
  });
});

describe('an action that writes runs once', () => {
  const enter = (el: Element) => fireEvent.keyDown(el, { key: 'Enter' });

  it('a second Enter or click on Create while the notebook is made makes no second notebook', async () => {
    const onOpen = await showShelf();
    await click(screen.getByText('Create new notebook'));
    const dialog = screen.getByRole('dialog', { name: 'New notebook' });
    const field = dialog.querySelector('input')!;
    fireEvent.change(field, { target: { value: 'Diary' } });
    const release = holdWrite('createNotebook');
    const create = within(dialog).getByRole('button', { name: 'Create' }) as HTMLButtonElement;
    await act(async () => {
      enter(field);
      enter(field);
      fireEvent.click(create);
    });
    expect([create.disabled, create.getAttribute('aria-busy')]).toEqual([true, 'true']);
    await act(async () => release());
    await waitFor(() => expect(onOpen).toHaveBeenCalledTimes(1));
    expect((await db.notebooks.toArray()).map((n) => n.title)).toEqual(['Diary']);
    expect(failing.calls.filter((c) => c === 'createNotebook')).toHaveLength(1);
  });

  it('a second Enter or click on Merge while merging merges and trashes once', async () => {
    await db.pages.bulkAdd([page('nb-a', 1), page('nb-b', 1)]);
    await showShelf([
      { id: 'nb-a', title: 'A' },
      { id: 'nb-b', title: 'B' },
    ]);
    await click(screen.getByRole('button', { name: 'Select' }));
    await click(screen.getByTitle('Select A'));
    await click(screen.getByTitle('Select B'));
    await click(within(screen.getByRole('toolbar')).getByRole('button', { name: 'Merge…' }));
    const dialog = screen.getByRole('dialog', { name: 'Merge notebooks' });
    const field = within(dialog).getByLabelText('Name of the merged notebook');
    fireEvent.change(field, { target: { value: 'Both' } });
    const release = holdWrite('mergeNotebooks');
    const merge = within(dialog).getByRole('button', { name: 'Merge' }) as HTMLButtonElement;
    await act(async () => {
      fireEvent.click(merge);
      enter(field);
      fireEvent.click(merge);
    });
    expect(merge.disabled).toBe(true);
    await act(async () => release());
    await waitFor(() => expect(screen.getByRole('status').textContent).toContain('Merged into “Both”. The originals are in Trash.'));
    expect(failing.calls.filter((c) => c !== 'createNotebook')).toEqual(['mergeNotebooks', 'trashNotebook', 'trashNotebook']);
    expect((await db.notebooks.toArray()).map((n) => n.title).sort()).toEqual(['A', 'B', 'Both']);
  });

  it('a restore that ends after the shelf closed moves nobody and tells its outcome on the shelf', async () => {
    const original = services.restoreBackup;
    let finish = () => {};
    provideServices({
      restoreBackup: () => new Promise((ok) => (finish = () => ok({ ...notebook({ id: 'nb-r', title: 'Restored' }) }))),
    });
    try {
      const first = await showShelf([{ id: 'nb-r', title: 'Restored' }]);
      const input = document.querySelector('input[type="file"]') as HTMLInputElement;
      Object.defineProperty(input, 'files', { configurable: true, value: [new File(['{}'], 'r.diary')] });
      fireEvent.change(input);
      // The person opens a notebook and comes back before the restore ends.
      cleanup();
      const second = await showShelf();
      await act(async () => finish());
      await waitFor(() => expect(screen.getByRole('status').textContent).toContain('Restored 1 notebook: Restored.'));
      expect(first).not.toHaveBeenCalled();
      expect(second).not.toHaveBeenCalled();
    } finally {
      provideServices({ restoreBackup: original });
    }
  });
});
