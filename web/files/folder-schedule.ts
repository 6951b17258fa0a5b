// When the Notebooks folder runs. At most one run is in flight; requests
// made meanwhile share one queued rerun, which starts when the running one
// has settled, so any number of requests during a run cost one more run and
// all of them get its result. Database writes restart a 6-second timer, so
// a burst of edits gives one run six seconds after the last of them.

import { onTableWrite } from '../data/store';
import { folderCommands } from './folder-commands';
import { folderProblemText } from './folder-access';
import { notebooksFolderPath, setFolderProblem } from './folder-state';
import { emptyFolderSyncResult, runFolderSync, type FolderSyncResult } from './folder-sync';

/** Quiet time after the last database write before a run (ms). */
export const FOLDER_SYNC_DEBOUNCE_MS = 6000;
/** Delay of the first run after the interface starts (ms). */
export const FOLDER_SYNC_START_DELAY_MS = 4000;

let running: Promise<FolderSyncResult> | null = null;
let queued: Promise<FolderSyncResult> | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;
let watching = false;

const ignore = () => {};

/**
 * One run of the folder sync, or, while one runs, the rerun queued behind
 * it. A completed run sets or clears the problem text itself (only it knows
 * whether every write went through); a failed one sets it here and rejects
 * with the run's error.
 */
export function syncNotebooksFolder(): Promise<FolderSyncResult> {
  if (running) {
    if (!queued) {
      queued = running.then(ignore, ignore).then(() => {
        queued = null;
        return syncNotebooksFolder();
      });
    }
    return queued;
  }
  const run = (async () => {
    try {
      return folderCommands().available() ? await runFolderSync() : emptyFolderSyncResult();
    } catch (err) {
      setFolderProblem(folderProblemText(err));
      throw err;
    }
  })();
  // Cleared by a handler, not inside the run: a run with nothing to await
  // settles before `running` could have been set.
  const settled = () => {
    if (running === run) running = null;
  };
  running = run;
  run.then(settled, settled);
  return run;
}

/** Restarts the 6-second timer of the next run; does nothing while no folder is chosen. */
export function scheduleFolderSync(): void {
  if (notebooksFolderPath() === '') return;
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(() => {
    timer = null;
    syncNotebooksFolder().catch(ignore);
  }, FOLDER_SYNC_DEBOUNCE_MS);
}

/**
 * Once per page load, in the desktop app: every stored page write and every
 * notebook creation or update schedules a run; then schedules one.
 */
export function watchDatabaseForFolderSync(): void {
  if (watching || !folderCommands().available()) return;
  watching = true;
  for (const kind of ['creating', 'updating', 'deleting'] as const) onTableWrite('pages', kind, scheduleFolderSync);
  for (const kind of ['creating', 'updating'] as const) onTableWrite('notebooks', kind, scheduleFolderSync);
  scheduleFolderSync();
}

/**
 * What the interface root does once it has mounted: watch the database and,
 * 4 seconds later, run when a folder is chosen. Returns the function that
 * cancels the first run (for an unmount before it).
 */
export function startFolderSyncOnLaunch(): () => void {
  if (!folderCommands().available()) return ignore;
  watchDatabaseForFolderSync();
  const start = setTimeout(() => {
    if (notebooksFolderPath() !== '') syncNotebooksFolder().catch(ignore);
  }, FOLDER_SYNC_START_DELAY_MS);
  return () => clearTimeout(start);
}
