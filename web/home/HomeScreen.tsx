// The shelf: every notebook not in the Trash as a small cover, found by
// title or owner and sorted as the user chose, with the dialogs that create,
// rename and trash them and the Trash view that brings them back; the Menu
// with its back-ups and restores; and select mode, which merges, prints,
// backs up or trashes several notebooks in the order they were picked.
//
// Store writes that fail leave their dialog or question as it was and show
// nothing; the live queries redraw everything that succeeded.

import { useEffect, useMemo, useRef, useState } from 'react';
import { useLiveQuery } from 'dexie-react-hooks';
import { DEFAULT_THEME, type Notebook } from '../data/records';
import {
  listNotebooksByChange,
  listPages,
  markNotebookOpened,
  mergeNotebooks,
  nextDefaultNotebookTitle,
  restoreNotebook,
  trashNotebook,
} from '../data/store';
import { NotebooksFolderDialog } from '../files/NotebooksFolderDialog';
import { deferredDialog } from '../shell/deferred-services';
import { isDesktopApp } from '../shell/native';
import { services } from '../shell/services';
import { holdBannerMessage, newBannerMessage, onHeldBannerMessage, takeHeldBannerMessage, type BannerMessage } from './banner';
import { createNamedNotebook, deleteForever, renameNotebook } from './home-actions';
import { MoveToTrashDialog, NewNotebookDialog, RenameDialog } from './HomeDialogs';
import { HomeMenu } from './HomeMenu';
import { backUpNotebooks, createDesktopShortcut, messageOf, restoreFromFiles, type ActionMessage } from './library-actions';
import { NotebookTile } from './NotebookTile';
import { outcomeMessage } from './restore-outcome';
import { canSelectAll, mergeNote, mergeTitle, pickBadge, pickedNotebooks, selectAllPicks, togglePick } from './select-rules';
import { BulkTrashDialog, MergeDialog, PrintNotebooksDialog, PrintRoot, SelectBar, type PrintEntry } from './SelectMode';
import { readHomeSort, setHomeSort, shelfList, trashList, type HomeSort } from './shelf-rules';
import { TopBanner } from './TopBanner';
import { TrashView, type TrashConfirm } from './TrashView';
import { useInFlight } from './useInFlight';
import { pushWhenShownMarks } from '../data/push-when-shown';

interface Target {
  id: string;
  name: string;
}

const ignore = () => {};

// The help texts load when the panel first opens.
const HelpPanel = deferredDialog(async () => (await import('../help/HelpPanel')).HelpPanel);

/** The performance mark put once the shelf first takes clicks: start-up is timed to it from outside the page. */
const SHELF_INTERACTIVE_MARK = 'shelf-interactive';

export function HomeScreen({ onOpen }: { onOpen: (id: string) => void }) {
  const notebooks = useLiveQuery(listNotebooksByChange, []);
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState<HomeSort>(readHomeSort);
  const [banner, setBanner] = useState<BannerMessage | null>(null);

  const [creating, setCreating] = useState(false);
  const [newName, setNewName] = useState('');
  const [newTheme, setNewTheme] = useState<string>(DEFAULT_THEME);
  const [suggested, setSuggested] = useState('Notebook #1');
  const [renameTarget, setRenameTarget] = useState<Target | null>(null);
  const [trashTarget, setTrashTarget] = useState<Target | null>(null);
  const [trashOpen, setTrashOpen] = useState(false);
  const [confirm, setConfirm] = useState<TrashConfirm>(null);

  const [busy, setBusy] = useState(false);
  const creation = useInFlight();
  const merge = useInFlight();
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    // The outcome of a restore that ended after the shelf that began it closed.
    const showHeld = () => {
      const held = takeHeldBannerMessage();
      if (held) setBanner(held);
    };
    showHeld();
    const stop = onHeldBannerMessage(showHeld);
    return () => {
      shown.current = false;
      stop();
    };
  }, []);
  useEffect(() => {
    // Effects run once the first shelf is committed with its handlers, which
    // is when a click on the Create tile first works.
    if (performance.getEntriesByName(SHELF_INTERACTIVE_MARK).length === 0) performance.mark(SHELF_INTERACTIVE_MARK);
  }, []);
  const [storageFull, setStorageFull] = useState(() => services.driveStorageFull());
  const [folderOpen, setFolderOpen] = useState(false);
  const [driveOpen, setDriveOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const [selectMode, setSelectMode] = useState(false);
  const [picks, setPicks] = useState<string[]>([]);
  const [mergeName, setMergeName] = useState<string | null>(null);
  const [trashOriginals, setTrashOriginals] = useState(true);
  const [bulkTrashOpen, setBulkTrashOpen] = useState(false);
  const [printList, setPrintList] = useState<PrintEntry[] | null>(null);
  const printRoot = useRef<HTMLDivElement | null>(null);

  const all = useMemo(() => notebooks ?? [], [notebooks]);
  const shelf = useMemo(() => shelfList(all, search, sort), [all, search, sort]);
  const trash = trashList(all);
  const query = search.trim();
  const picked = pickedNotebooks(picks, all);
  const readStorageFull = () => setStorageFull(services.driveStorageFull());

  const show = (message: ActionMessage | null) => {
    if (message) setBanner(newBannerMessage(message.kind, message.text));
  };
  const showError = (text: string) => show({ kind: 'error', text });
  /** Shows a note; an empty text removes the banner instead. */
  const showNote = (text: string) => (text === '' ? setBanner(null) : show({ kind: 'note', text }));

  const openOrPick = (notebook: Pick<Notebook, 'id'>) => {
    if (selectMode) {
      setPicks((p) => togglePick(p, notebook.id));
      return;
    }
    markNotebookOpened(notebook.id).catch(ignore);
    onOpen(notebook.id);
  };

  const leaveSelectMode = () => {
    setSelectMode(false);
    setPicks([]);
  };

  const backUp = async (list: readonly Notebook[]) => {
    if (list.length === 0) return;
    setBusy(true);
    setBanner(null);
    try {
      show(await backUpNotebooks(list));
    } finally {
      setBusy(false);
    }
  };

  const restoreChosenFiles = async (input: HTMLInputElement) => {
    const files = [...(input.files ?? [])];
    // Cleared so that choosing the same files again fires a change.
    input.value = '';
    if (files.length === 0) return;
    const outcome = await restoreFromFiles(files);
    if (!shown.current) {
      // The person has moved on: nobody is taken to the restored notebook.
      const message = outcomeMessage(outcome);
      holdBannerMessage(message.kind, message.text);
    } else if (outcome.kind === 'open') openOrPick(outcome.notebook);
    else show(outcome);
  };

  const addShortcut = async (notebook: Notebook) => {
    show(await createDesktopShortcut(notebook));
  };

  const openMerge = () => {
    setMergeName('');
    nextDefaultNotebookTitle().then(setSuggested, ignore);
  };

  const mergeSelected = () =>
    merge.run(async () => {
      if (mergeName === null) return;
      try {
        const title = mergeTitle(mergeName, mergeName.trim() === '' ? await nextDefaultNotebookTitle() : '');
        const merged = await mergeNotebooks(picks, title);
        if (trashOriginals) {
          for (const id of picks) await trashNotebook(id);
        }
        setMergeName(null);
        leaveSelectMode();
        showNote(mergeNote(merged.title, trashOriginals));
      } catch (err) {
        showError(messageOf(err, 'Could not merge'));
      }
    });

  const printSelected = async () => {
    try {
      const entries: PrintEntry[] = [];
      for (const nb of picked) {
        // Pages the flow wrote to while they were not on show pass their overflow on first.
        const marks = pushWhenShownMarks(nb.id);
        let pages = await listPages(nb.id);
        if (pages.some((p) => marks.has(p.id))) {
          const { settleNotebookPages } = await import('../view/settle-pages');
          await settleNotebookPages(
            nb,
            pages.map((p) => p.id),
          );
          pages = await listPages(nb.id);
        }
        entries.push({ nb, pages });
      }
      setPrintList(entries);
    } catch (err) {
      showError(messageOf(err, 'Something went wrong'));
    }
  };

  const runPrint = async (kind: 'print' | 'pdf') => {
    const root = printRoot.current;
    if (!root) return;
    setBusy(true);
    try {
      if (kind === 'print') await services.printPages(root);
      else if (await services.exportPdf(root, 'Notebooks')) showNote('PDF saved.');
    } catch (err) {
      showError(messageOf(err, 'Something went wrong'));
    } finally {
      setBusy(false);
    }
  };

  const trashSelected = async () => {
    try {
      for (const nb of picked) await trashNotebook(nb.id);
      setBulkTrashOpen(false);
      leaveSelectMode();
    } catch {
      // The question stays open.
    }
  };

  const openCreate = () => {
    setCreating(true);
    nextDefaultNotebookTitle().then(setSuggested, ignore);
  };

  const createFromDialog = () =>
    creation.run(async () => {
      try {
        const made = await createNamedNotebook(newName, newTheme);
        setCreating(false);
        setNewName('');
        openOrPick(made);
      } catch {
        // The dialog stays as it was.
      }
    });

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
        <HomeMenu
          trashCount={trash.length}
          storageFull={storageFull}
          canSaveAll={!busy && all.length > trash.length}
          onMenuButton={readStorageFull}
          onTrash={() => setTrashOpen(true)}
          onRestoreFiles={() => fileInput.current?.click()}
          onSaveAll={() => void backUp(all.filter((n) => !trash.includes(n)))}
          onNotebooksFolder={() => setFolderOpen(true)}
          onDriveBackup={() => setDriveOpen(true)}
          onHelp={() => setHelpOpen(true)}
        />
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
          <select aria-label="Sort notebooks" value={sort} onChange={(e) => setHomeSort(e.target.value as HomeSort, setSort)}>
            <option value="recent">Most recent</option>
            <option value="name">Name</option>
            <option value="created">Date created</option>
          </select>
        </label>
        <button
          type="button"
          className={selectMode ? 'btn primary' : 'btn'}
          onClick={selectMode ? leaveSelectMode : () => setSelectMode(true)}
        >
          {selectMode ? 'Done' : 'Select'}
        </button>
      </div>
      {selectMode && (
        <SelectBar
          count={picks.length}
          busy={busy}
          canSelectAll={canSelectAll(picks, shelf)}
          onSelectAll={() => setPicks(selectAllPicks(shelf))}
          onDeselectAll={() => setPicks([])}
          onMerge={openMerge}
          onPrint={() => void printSelected()}
          onBackUp={() => void backUp(picked)}
          onDelete={() => setBulkTrashOpen(true)}
        />
      )}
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
            onShortcut={isDesktopApp() ? (nb) => void addShortcut(nb) : undefined}
            badge={selectMode ? pickBadge(picks, n.id) : undefined}
          />
        ))}
        {shelf.length === 0 && query !== '' && <p className="shelf-empty">No notebooks match “{query}”.</p>}
      </div>
      <TopBanner message={banner} onClose={() => setBanner(null)} />
      <input
        ref={fileInput}
        type="file"
        hidden
        multiple
        accept=".diary,application/json"
        onChange={(e) => void restoreChosenFiles(e.currentTarget)}
      />
      {creating && (
        <NewNotebookDialog
          name={newName}
          onName={setNewName}
          theme={newTheme}
          onTheme={setNewTheme}
          suggested={suggested}
          busy={creation.busy}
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
      {folderOpen && (
        <NotebooksFolderDialog
          onClose={() => setFolderOpen(false)}
          onMessage={(kind, text) => (kind === 'error' ? showError(text) : showNote(text))}
        />
      )}
      {driveOpen && (
        <services.DriveBackupDialog
          onClose={() => {
            setDriveOpen(false);
            readStorageFull();
          }}
        />
      )}
      {helpOpen && <HelpPanel onClose={() => setHelpOpen(false)} />}
      {mergeName !== null && (
        <MergeDialog
          picked={picked}
          count={picks.length}
          name={mergeName}
          onName={setMergeName}
          suggested={suggested}
          trashOriginals={trashOriginals}
          onTrashOriginals={setTrashOriginals}
          busy={merge.busy}
          onMerge={() => void mergeSelected()}
          onClose={() => setMergeName(null)}
        />
      )}
      {printList && (
        <>
          <PrintNotebooksDialog
            entries={printList}
            busy={busy}
            onPdf={() => void runPrint('pdf')}
            onPrint={() => void runPrint('print')}
            onClose={() => setPrintList(null)}
          />
          <PrintRoot entries={printList} rootRef={(el) => (printRoot.current = el)} />
        </>
      )}
      {bulkTrashOpen && (
        <BulkTrashDialog count={picks.length} onTrash={() => void trashSelected()} onClose={() => setBulkTrashOpen(false)} />
      )}
    </main>
  );
}
