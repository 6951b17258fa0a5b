// The shelf: every notebook not in the Trash as a small cover, found by
// title or owner and sorted as the user chose, with the dialogs that create,
// rename and trash them and the Trash view that brings them back.
//
// Store writes that fail leave their dialog or question as it was and show
// nothing; the live queries redraw everything that succeeded.

import { useMemo, useState } from 'react';
import { useLiveQuery } from 'dexie-react-hooks';
import { DEFAULT_THEME, type Notebook } from '../data/records';
import { listNotebooksByChange, markNotebookOpened, nextDefaultNotebookTitle, restoreNotebook, trashNotebook } from '../data/store';
import type { BannerMessage } from './banner';
import { createNamedNotebook, deleteForever, renameNotebook } from './home-actions';
import { MoveToTrashDialog, NewNotebookDialog, RenameDialog } from './HomeDialogs';
import { HomeMenu } from './HomeMenu';
import { NotebookTile } from './NotebookTile';
import { readHomeSort, shelfList, storeHomeSort, trashList, type HomeSort } from './shelf-rules';
import { TopBanner } from './TopBanner';
import { TrashView, type TrashConfirm } from './TrashView';

interface Target {
  id: string;
  name: string;
}

const ignore = () => {};

export function HomeScreen({ onOpen }: { onOpen: (id: string) => void }) {
  const notebooks = useLiveQuery(listNotebooksByChange, []);
  const [search, setSearch] = useState('');
  const [sort, setSortState] = useState<HomeSort>(readHomeSort);
  const [banner, setBanner] = useState<BannerMessage | null>(null);

  const [creating, setCreating] = useState(false);
  const [newName, setNewName] = useState('');
  const [newTheme, setNewTheme] = useState<string>(DEFAULT_THEME);
  const [suggested, setSuggested] = useState('Notebook #1');
  const [renameTarget, setRenameTarget] = useState<Target | null>(null);
  const [trashTarget, setTrashTarget] = useState<Target | null>(null);
  const [trashOpen, setTrashOpen] = useState(false);
  const [confirm, setConfirm] = useState<TrashConfirm>(null);

  const all = useMemo(() => notebooks ?? [], [notebooks]);
  const shelf = useMemo(() => shelfList(all, search, sort), [all, search, sort]);
  const trash = trashList(all);
  const query = search.trim();

  const setSort = (next: HomeSort) => {
    setSortState(next);
    storeHomeSort(next);
  };

  const openOrPick = (notebook: Pick<Notebook, 'id'>) => {
    markNotebookOpened(notebook.id).catch(ignore);
    onOpen(notebook.id);
  };

  const openCreate = () => {
    setCreating(true);
    nextDefaultNotebookTitle().then(setSuggested, ignore);
  };

  const createFromDialog = async () => {
    try {
      const made = await createNamedNotebook(newName, newTheme);
      setCreating(false);
      setNewName('');
      openOrPick(made);
    } catch {
      // The dialog stays as it was.
    }
  };

  const renameFromDialog = async (name: string) => {
    if (!renameTarget) return;
    try {
      await renameNotebook(renameTarget.id, name);
      setRenameTarget(null);
    } catch {
      // The dialog stays as it was.
    }
  };

  const trashFromDialog = async () => {
    if (!trashTarget) return;
    try {
      await trashNotebook(trashTarget.id);
      setTrashTarget(null);
    } catch {
      // The question stays as it was.
    }
  };

  const deleteForeverConfirmed = async () => {
    if (confirm === null) return;
    try {
      await deleteForever(confirm);
      setConfirm(null);
    } catch {
      // The question stays as it was.
    }
  };

  const closeTrash = () => {
    setTrashOpen(false);
    setConfirm(null);
  };

  return (
    <main className="home">
      <div className="home-topbar">
        <HomeMenu trashCount={trash.length} onTrash={() => setTrashOpen(true)} />
      </div>
      <h1 className="home-title">My Notebooks</h1>
      <div className="home-controls">
        <div className="home-search">
          <input
            type="text"
            aria-label="Search notebooks by title or owner"
            placeholder="Search by title or owner…"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
        </div>
        <label className="home-sort">
          Sort by
          <select aria-label="Sort notebooks" value={sort} onChange={(e) => setSort(e.target.value as HomeSort)}>
            <option value="recent">Most recent</option>
            <option value="name">Name</option>
            <option value="created">Date created</option>
          </select>
        </label>
      </div>
      <div className="shelf">
        <div className="shelf-item">
          <button type="button" className="mini-cover new" onClick={openCreate}>
            <span className="plus">+</span>
            <span>Create new notebook</span>
          </button>
        </div>
        {shelf.map((n) => (
          <NotebookTile
            key={n.id}
            notebook={n}
            onOpen={openOrPick}
            onRename={(nb) => setRenameTarget({ id: nb.id, name: nb.title })}
            onDelete={(nb) => setTrashTarget({ id: nb.id, name: nb.title })}
          />
        ))}
        {shelf.length === 0 && query !== '' && <p className="shelf-empty">No notebooks match “{query}”.</p>}
      </div>
      <TopBanner message={banner} onClose={() => setBanner(null)} />
      {creating && (
        <NewNotebookDialog
          name={newName}
          onName={setNewName}
          theme={newTheme}
          onTheme={setNewTheme}
          suggested={suggested}
          onCreate={() => void createFromDialog()}
          onClose={() => setCreating(false)}
        />
      )}
      {renameTarget && (
        <RenameDialog initial={renameTarget.name} onRename={(name) => void renameFromDialog(name)} onClose={() => setRenameTarget(null)} />
      )}
      {trashTarget && (
        <MoveToTrashDialog name={trashTarget.name} onTrash={() => void trashFromDialog()} onClose={() => setTrashTarget(null)} />
      )}
      {trashOpen && (
        <TrashView
          trash={trash}
          confirm={confirm}
          onConfirm={setConfirm}
          onRestore={(id) => void restoreNotebook(id).catch(ignore)}
          onDeleteConfirmed={() => void deleteForeverConfirmed()}
          onClose={closeTrash}
        />
      )}
    </main>
  );
}
