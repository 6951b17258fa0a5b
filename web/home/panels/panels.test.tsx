// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { db } from '../../data/db';
import type { Notebook } from '../../data/records';
import { clearDatabase, page, seedNotebook } from '../../data/test-support/fixtures';
import { AppProvider } from '../../shell/AppContext';
import { listenForEscape } from '../../shell/escape-layers';
import { provideServices, services } from '../../shell/services';
import { BookmarksPanel } from './BookmarksPanel';
import { ContentsPanel } from './ContentsPanel';
import { GoToPagePanel } from './GoToPagePanel';
import { NotebookMenu } from './NotebookMenu';
import { Panel } from './Panel';
import { SearchPanel } from './SearchPanel';

const original = { buildBackup: services.buildBackup, saveFileWithDialog: services.saveFileWithDialog };
afterEach(async () => {
  cleanup();
  provideServices(original);
  await clearDatabase();
});

const escape = () => fireEvent.keyDown(document.body, { key: 'Escape' });

describe('Panel', () => {
  it('closes on Escape, on the backdrop and on ×, but not on a click inside', () => {
    const onClose = vi.fn();
    render(
      <Panel title="Go to page" onClose={onClose}>
        <p>inside</p>
      </Panel>,
    );
    expect(screen.getByRole('dialog', { name: 'Go to page' })).toBeTruthy();
    fireEvent.click(screen.getByText('inside'));
    expect(onClose).not.toHaveBeenCalled();
    escape();
    fireEvent.click(document.querySelector('.modal-backdrop')!);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it('closes one layer per Escape, together with the root rule', () => {
    const stop = listenForEscape();
    const closed: string[] = [];
    function Layers({ dialog }: { dialog: boolean }) {
      return (
        <>
          <Panel title="Search" onClose={() => closed.push('panel')} />
          {dialog && (
            <div className="modal-backdrop" onClick={() => closed.push('dialog')}>
              <div className="modal" />
            </div>
          )}
        </>
      );
    }
    const { rerender } = render(<Layers dialog />);
    escape();
    expect(closed).toEqual(['dialog']);
    rerender(<Layers dialog={false} />);
    escape();
    expect(closed).toEqual(['dialog', 'panel']);
    stop();
  });

  it('stays open under the name-clash dialog, which Escape does not close', () => {
    const stop = listenForEscape();
    const onClose = vi.fn();
    render(
      <>
        <div className="modal-backdrop clash-backdrop" />
        <Panel title="Notebook" onClose={onClose} />
      </>,
    );
    escape();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    stop();
  });
});

describe('GoToPagePanel in a 7-page notebook', () => {
  it.each([
    ['7', 'Enter', [7]],
    ['7', 'Go', [7]],
    ['1', 'Go', [1]],
    ['8', 'Enter', []],
    ['0', 'Go', []],
    ['', 'Enter', []],
  ])('%j with %s turns to %j', (text, how, went) => {
    const onGo = vi.fn();
    const onClose = vi.fn();
    render(<GoToPagePanel total={7} onGo={onGo} onClose={onClose} />);
    const input = screen.getByRole('spinbutton', { name: 'Page number' });
    expect(document.activeElement).toBe(input);
    expect(input.getAttribute('placeholder')).toBe('1–7');
    fireEvent.change(input, { target: { value: text } });
    if (how === 'Enter') fireEvent.keyDown(input, { key: 'Enter' });
    else fireEvent.click(screen.getByRole('button', { name: 'Go' }));
    expect(onGo.mock.calls.map((c) => c[0])).toEqual(went);
    expect(onClose).toHaveBeenCalledTimes(went.length);
    expect(screen.getByRole('dialog', { name: 'Go to page' })).toBeTruthy();
  });
});

describe('SearchPanel', () => {
  it('counts and lists the pages that hold the word, and nothing for blanks', async () => {
    const { nb } = await seedNotebook();
    await db.pages.bulkAdd([
      page(nb.id, 1, { title: 'Garden', date: '2026-03-01' }),
      page(nb.id, 2, { contentHTML: '<p>nothing here</p>' }),
      page(nb.id, 3, { contentHTML: '<p>the garden gate</p>' }),
      page(nb.id, 4, { tags: ['garden'] }),
    ]);
    const onGo = vi.fn();
    const onClose = vi.fn();
    render(<SearchPanel notebookId={nb.id} onGo={onGo} onClose={onClose} />);
    const input = screen.getByRole('textbox', { name: 'Search notebook' });
    fireEvent.change(input, { target: { value: '   ' } });
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(document.querySelectorAll('.results li')).toHaveLength(0);
    expect(screen.queryByText(/results?$/)).toBeNull();
    fireEvent.change(input, { target: { value: 'GARDEN' } });
    await screen.findByText('3 results');
    const rows = [...document.querySelectorAll('.results button')].map((b) => b.textContent);
    expect(rows).toHaveLength(3);
    expect(rows[1]).toMatch(/^Untitled · Page 3/);
    fireEvent.click(screen.getAllByRole('button', { name: /Page 3/ })[0]);
    expect(onGo).toHaveBeenCalledWith(3);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('NotebookMenu', () => {
  async function openMenu(over: Partial<Notebook> = {}) {
    const { nb } = await seedNotebook({ title: 'Trip', ...over });
    const view = render(
      <AppProvider>
        <NotebookMenu notebook={nb} onClose={() => {}} onCloseNotebook={() => {}} />
      </AppProvider>,
    );
    /** Shows the menu again with the notebook as stored, as the view's live query does. */
    const refresh = async () => {
      const stored = (await db.notebooks.get(nb.id))!;
      view.rerender(
        <AppProvider>
          <NotebookMenu notebook={stored} onClose={() => {}} onCloseNotebook={() => {}} />
        </AppProvider>,
      );
      return stored;
    };
    return { nb, refresh };
  }
  const select = (name: string) => screen.getByRole('combobox', { name }) as HTMLSelectElement;
  const shown = (el: HTMLSelectElement) => el.selectedOptions[0]?.textContent;

  it('reads absent settings as Normal, Normal and ruled lines ticked', async () => {
    await openMenu();
    expect(shown(select('Line spacing'))).toBe('Normal');
    expect(shown(select('Margins'))).toBe('Normal');
    expect((screen.getByRole('checkbox', { name: 'Show ruled lines' }) as HTMLInputElement).checked).toBe(true);
  });

  it('stores each change at once, only that field, and shows it from the record', async () => {
    const { nb, refresh } = await openMenu({ marginInset: 24 });
    fireEvent.change(select('Line spacing'), { target: { value: '0.85' } });
    await waitFor(async () => expect((await db.notebooks.get(nb.id))!.lineSpacing).toBe(0.85));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Show ruled lines' }));
    await waitFor(async () => expect((await db.notebooks.get(nb.id))!.showRuledLines).toBe(false));
    const stored = await refresh();
    expect(stored.marginInset).toBe(24);
    expect(stored.updatedAt).toBeGreaterThan(nb.updatedAt);
    expect(shown(select('Line spacing'))).toBe('Compact');
    expect(shown(select('Margins'))).toBe('Wide');
    expect((screen.getByRole('checkbox', { name: 'Show ruled lines' }) as HTMLInputElement).checked).toBe(false);
  });

  it('shows "Backup saved." and clears it when the next Save dialog is cancelled', async () => {
    const answers = [true, false];
    const saveFileWithDialog = vi.fn(async () => answers.shift()!);
    provideServices({ buildBackup: async () => new Blob(['{}']), saveFileWithDialog });
    await openMenu();
    const button = screen.getByRole('button', { name: 'Save a backup file of this notebook' });
    fireEvent.click(button);
    await screen.findByText('Backup saved.');
    fireEvent.click(button);
    await waitFor(() => expect(screen.queryByText('Backup saved.')).toBeNull());
    expect(saveFileWithDialog).toHaveBeenCalledTimes(2);
    expect(saveFileWithDialog).toHaveBeenLastCalledWith(expect.anything(), 'Trip.diary', 'diary');
  });
});

describe('ContentsPanel and BookmarksPanel', () => {
  const pages = [page('nb', 1, { title: '  Spring  ' }), page('nb', 2, { title: ' ' }), page('nb', 4, { bookmarked: true })];

  it('turn to the chosen entry and close, in that order', () => {
    const calls: string[] = [];
    const onGo = (n: number) => calls.push(`go ${n}`);
    const onClose = () => calls.push('close');
    const { unmount } = render(<ContentsPanel pages={pages} onGo={onGo} onClose={onClose} />);
    const entries = [...document.querySelectorAll('.toc button')];
    expect(entries.map((b) => [b.querySelector('.toc-title')!.textContent, b.querySelector('.toc-page')!.textContent])).toEqual([
      ['  Spring  ', '1'],
    ]);
    fireEvent.click(entries[0]);
    unmount();
    render(<BookmarksPanel pages={pages} onGo={onGo} onClose={onClose} />);
    fireEvent.click(screen.getByRole('button', { name: 'Page 4 — Untitled' }));
    expect(calls).toEqual(['go 1', 'close', 'go 4', 'close']);
  });

  it('say how entries appear when there are none', () => {
    render(<ContentsPanel pages={[]} onGo={() => {}} onClose={() => {}} />);
    render(<BookmarksPanel pages={[]} onGo={() => {}} onClose={() => {}} />);
    expect(screen.getByText('Entries with a title appear here automatically.')).toBeTruthy();
    expect(screen.getByText("No bookmarks yet. Click the ribbon on a page's top edge.")).toBeTruthy();
  });
});
