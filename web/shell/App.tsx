// The root of the interface: which of the three screens shows (the shelf,
// one notebook's cover, one open notebook), the start-up tasks, notebook
// links and the one-line notice. Screens live only in memory: every start
// shows the shelf. In a plain browser the desktop-only tasks do not start
// and everything else behaves the same.

import { Suspense, useEffect, useRef, useState } from 'react';
import { DRIVE_SYNC_INTERVAL_MS, DRIVE_SYNC_START_DELAY_MS } from '../cloud/drive-settings';
import { dedupeNotebookTitles, getNotebook, markNotebookOpened } from '../data/store';
import { SAVE_ERROR_EVENT, type SaveErrorDetail } from '../editor/autosave';
import { NameClashDialog } from '../files/NameClashDialog';
import { startFolderSyncOnLaunch } from '../files/folder';
import { HomeScreen } from '../home/HomeScreen';
import { CoverScreen } from '../view/CoverScreen';
import { UpdateDialog } from '../updates/UpdateDialog';
import { AppProvider } from './AppContext';
import { FullscreenBar } from './FullscreenBar';
import { listenForEscape } from './escape-layers';
import { listenForMenuUndoRedo } from './menu-undo-redo';
import { isDesktopApp } from './native';
import { LINK_NOT_FOUND, notebookIdOfLinks } from './notebook-links';
import { onOpenLinks, startLinks } from './shell-api';
import { services } from './services';
import { deferredComponent } from './deferred-component';
import { ScreenBoundary } from './ScreenBoundary';
import { forgetReopened, reopenedNotice } from './reopened';
import { registeredStartupTasks, startTasks, type StartupTask } from './startup-tasks';

// The open notebook's code (the editor, the page flow, the toolbar) is the
// larger part of the interface and the shelf needs none of it: leaving it
// out of the first script makes the start faster and the shelf lighter.
const notebookView = deferredComponent(async () => (await import('../view/NotebookView')).NotebookView);
const NotebookView = notebookView.Component;

export type ScreenState = { name: 'home' } | { name: 'cover'; id: string } | { name: 'notebook'; id: string };

/**
 * Opens the cover named by notebook links: first the links the app was
 * started with (the shell keeps there a link handed over before the page
 * listened), then each delivery while it runs. The subscription comes
 * first and holds deliveries back until the start links are handled, so a
 * link arriving in between is neither lost nor overtaken.
 */
export function openNotebookLink(show: (id: string) => void, notice: (text: string) => void): () => void {
  let stopped = false;
  let started = false;
  const early: string[][] = [];
  const handle = async (urls: readonly string[] | null) => {
    const id = notebookIdOfLinks(urls);
    if (!id) return;
    try {
      const notebook = await getNotebook(id);
      if (stopped) return;
      if (!notebook || notebook.deletedAt) {
        notice(LINK_NOT_FOUND);
        return;
      }
      void markNotebookOpened(id).catch(() => {});
      show(id);
    } catch {
      // A failed read shows nothing.
    }
  };
  let unsubscribe: (() => void) | null = null;
  void (async () => {
    try {
      const stop = await onOpenLinks((urls) => {
        if (started) void handle(urls);
        else early.push(urls);
      });
      if (stopped) return stop();
      unsubscribe = stop;
      await handle(await startLinks());
    } catch {
      // Without the deep-link plug-in nothing happens.
    }
    started = true;
    for (const urls of early.splice(0)) await handle(urls);
  })();
  return () => {
    stopped = true;
    unsubscribe?.();
  };
}

/**
 * Ticks at 8 s, then every 10 min from the mount; each starts a background
 * Drive sync when Drive is connected at that moment. Failures are left to
 * the Drive code's own state.
 */
export function startDriveTimer(): () => void {
  const tick = () => {
    if (services.driveConnected()) void services.syncDrive().catch(() => {});
  };
  const first = setTimeout(tick, DRIVE_SYNC_START_DELAY_MS);
  const every = setInterval(tick, DRIVE_SYNC_INTERVAL_MS);
  return () => {
    clearTimeout(first);
    clearInterval(every);
  };
}

function rootTasks(show: (id: string) => void, notice: (text: string) => void): StartupTask[] {
  return [
    { name: 'menu bridge', order: 10, start: listenForMenuUndoRedo },
    { name: 'Escape rule', order: 20, start: () => listenForEscape() },
    { name: 'title pass', order: 30, start: () => void dedupeNotebookTitles().catch(() => {}) },
    { name: 'Drive timer', order: 40, desktopOnly: true, start: startDriveTimer },
    { name: 'Notebooks folder', order: 50, desktopOnly: true, start: startFolderSyncOnLaunch },
    { name: 'notebook links', order: 60, desktopOnly: true, start: () => openNotebookLink(show, notice) },
  ];
}

/** The interface root, rendered once for the life of the page. */
export function App() {
  const [screen, setScreen] = useState<ScreenState>({ name: 'home' });
  const [notice, setNotice] = useState(() => (typeof window === 'undefined' ? '' : reopenedNotice(window.location.search)));
  useEffect(forgetReopened, []);
  // Raised by every way back to the shelf from a failed screen, so that the
  // shelf itself, when it was the screen that failed, is drawn afresh.
  const [attempt, setAttempt] = useState(0);
  const backToShelf = () => {
    setAttempt((n) => n + 1);
    setScreen({ name: 'home' });
  };
  const screenKey = `${screen.name}:${'id' in screen ? screen.id : ''}:${attempt}`;
  const showCover = useRef((id: string) => setScreen({ name: 'cover', id }));

  // A page writes its text once more as it goes, and a notebook closed
  // before its autosave goes with its pages: a failure of that last write
  // comes after the notebook's own banner has gone, and shows here.
  const screenName = useRef(screen.name);
  screenName.current = screen.name;
  useEffect(() => {
    const show = (e: Event) => {
      if (screenName.current !== 'notebook') setNotice((e as CustomEvent<SaveErrorDetail>).detail.text);
    };
    window.addEventListener(SAVE_ERROR_EVENT, show);
    return () => window.removeEventListener(SAVE_ERROR_EVENT, show);
  }, []);

  useEffect(() => {
    const tasks = [...rootTasks(showCover.current, setNotice), ...registeredStartupTasks()];
    return startTasks(tasks, isDesktopApp());
  }, []);

  useEffect(() => {
    // A notebook's cover is the step before its pages: their code loads
    // while the cover shows, and the shelf never carries it.
    if (screen.name === 'cover') void notebookView.preload().catch(() => {});
  }, [screen.name]);

  return (
    <>
      <FullscreenBar />
      <UpdateDialog />
      <NameClashDialog />
      <AppProvider>
        {notice !== '' && (
          <div className="notice-bar" role="status">
            {notice}{' '}
            <button type="button" className="link-btn" onClick={() => setNotice('')}>
              Dismiss
            </button>
          </div>
        )}
        <ScreenBoundary screenKey={screenKey} onBackToShelf={backToShelf}>
          {screen.name === 'home' && <HomeScreen onOpen={(id) => setScreen({ name: 'cover', id })} />}
          {screen.name === 'cover' && (
            <CoverScreen
              key={screen.id}
              notebookId={screen.id}
              onOpen={() => setScreen({ name: 'notebook', id: screen.id })}
              onBack={() => setScreen({ name: 'home' })}
            />
          )}
          {screen.name === 'notebook' && (
            // Only while the notebook's code is still loading: the desk shows.
            <Suspense fallback={null}>
              <NotebookView key={screen.id} notebookId={screen.id} onClose={() => setScreen({ name: 'cover', id: screen.id })} />
            </Suspense>
          )}
        </ScreenBoundary>
      </AppProvider>
    </>
  );
}
