// One run of the Notebooks folder sync. Changes flow from the database to
// the folder; a file flows into the database only when it brings a notebook
// the database does not hold, and then always as a new notebook. The
// database always wins: a file is never merged into a notebook, and a file
// whose notebook the database holds is never read twice, reported, changed
// or removed unless it is that notebook's own file.
//
// A run lists the folder, imports the foreign files whose time changed,
// writes the notebooks whose change stamp passed the one recorded for their
// file (or whose file is gone), renames a file by writing the new name and
// then removing the old, lists again and stores what it saw. Each file is
// recorded as soon as it is written or added, so a run that ends early (the
// app quits without waiting for it) leaves the next one knowing that file;
// what else it saw is stored only by a completed run. A completed run sets
// the folder's problem when a notebook could not be written and clears it
// otherwise, since a run started by the timer shows its result to nobody.

import { getNotebook, latestChangeOf, latestPageChanges, listAllNotebooks } from '../data/store';
import { buildBackup, withoutByteOrderMark, isJsonObject, parseJson } from './backup-format';
import { folderCommands, type DiaryListingEntry } from './folder-commands';
import { folderWriteProblemText, reopenFolderAccess } from './folder-access';
import { fileNameMatchesTitle, uniqueDiaryFileName } from './folder-names';
import {
  folderGeneration,
  notebooksFolderPath,
  readManifest,
  recordManifestFile,
  setFolderProblem,
  storeManifest,
  type ManifestFile,
} from './folder-state';
import { restoreBackup } from './restore-backup';

/** The outcome of one run. */
export interface FolderSyncResult {
  /** Number of files written. */
  written: number;
  /** Titles of the notebooks added from files, in listing order. */
  added: string[];
  /** Names of the files that could not be added. */
  skipped: string[];
  /** Titles of the notebooks whose file could not be written. */
  failed: string[];
}

export function emptyFolderSyncResult(): FolderSyncResult {
  return { written: 0, added: [], skipped: [], failed: [] };
}

/** The full path of a file: a backslash joins a folder path written with backslashes only. */
export function folderFilePath(folder: string, name: string): string {
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return folder + separator + name;
}

/** Creates or replaces one file of the folder (the native side writes a temp file and renames it). */
export async function writeFileInFolder(folder: string, name: string, bytes: Uint8Array): Promise<void> {
  await folderCommands().call('write_file_at', bytes, { 'x-path': folderFilePath(folder, name) });
}

/** A listing keyed by lower-cased name, in listing order; of names differing only in case the later wins. */
async function listFolder(path: string): Promise<Map<string, DiaryListingEntry>> {
  const entries = await folderCommands().call<DiaryListingEntry[]>('list_diaries', { dir: path });
  const listing = new Map<string, DiaryListingEntry>();
  for (const [name, time] of Array.isArray(entries) ? entries : []) {
    if (typeof name !== 'string') continue;
    listing.set(name.toLowerCase(), [name, typeof time === 'number' ? time : 0]);
  }
  return listing;
}

/** The notebook id a backup's text names, or "" when it names none. */
function notebookIdOf(text: string): string {
  const value = parseJson(withoutByteOrderMark(text));
  if (!isJsonObject(value) || !isJsonObject(value.notebook)) return '';
  const id = value.notebook.id;
  return typeof id === 'string' ? id : '';
}

/**
 * One run over the chosen folder; use syncNotebooksFolder, which keeps runs
 * from overlapping. Outside the desktop app, or with no folder, it does
 * nothing and answers the empty result.
 */
export async function runFolderSync(): Promise<FolderSyncResult> {
  const result = emptyFolderSyncResult();
  const commands = folderCommands();
  if (!commands.available()) return result;
  const generation = folderGeneration();
  await reopenFolderAccess();
  const path = notebooksFolderPath();
  if (path === '') return result;
  // Still the folder this run set out to keep in step?
  const current = () => folderGeneration() === generation;

  const manifest = readManifest();
  const keep = (id: string, file: ManifestFile) => {
    manifest.files[id] = file;
    if (current()) recordManifestFile(id, file);
  };
  const first = await listFolder(path);
  const known = new Set(Object.values(manifest.files).map((f) => f.name.toLowerCase()));

  for (const [lower, [name, time]] of first) {
    if (!current()) return result;
    if (known.has(lower) || manifest.seen[name] === time) continue;
    // Recorded first, so a file that is ignored or fails waits for its next change.
    manifest.seen[name] = time;
    try {
      const text = await commands.call<string>('read_diary', { dir: path, name });
      if (typeof text !== 'string') throw new Error('The file could not be read.');
      const id = notebookIdOf(text);
      if (id !== '' && (await getNotebook(id))) continue;
      const notebook = await restoreBackup(new Blob([text], { type: 'application/json' }), { preserveId: true });
      if (!notebook) continue;
      keep(notebook.id, { name, stamp: await latestChangeOf(notebook.id, notebook.updatedAt) });
      result.added.push(notebook.title);
    } catch {
      result.skipped.push(name);
    }
  }

  const taken = new Set([...first.keys(), ...known]);
  let writeError: unknown = null;
  const writtenNow = new Set<string>();
  const notebooks = await listAllNotebooks();
  // Read before any file is built, so a change made during the run leaves
  // the recorded stamp older and the next run writes that notebook again.
  const pageChanges = await latestPageChanges();
  for (const notebook of notebooks) {
    if (notebook.deletedAt !== undefined && notebook.deletedAt !== null) continue;
    const stamp = Math.max(notebook.updatedAt, pageChanges.get(notebook.id) ?? notebook.updatedAt);
    const entry = manifest.files[notebook.id];
    const listed = entry !== undefined && first.has(entry.name.toLowerCase());
    if (entry && listed && entry.stamp >= stamp) continue;
    let name: string;
    if (entry && listed && fileNameMatchesTitle(entry.name, notebook.title)) {
      name = entry.name;
    } else {
      name = uniqueDiaryFileName(notebook.title, taken);
      taken.add(name.toLowerCase());
    }
    if (!current()) return result;
    try {
      const blob = await buildBackup(notebook.id);
      const bytes = new Uint8Array(await blob.arrayBuffer());
      if (!current()) return result;
      await writeFileInFolder(path, name, bytes);
    } catch (err) {
      if (result.failed.length === 0) writeError = err;
      result.failed.push(notebook.title);
      continue;
    }
    // Recorded before the old file is removed: a quit in between leaves
    // that file behind, where recording after it would give a third one.
    keep(notebook.id, { name, stamp });
    if (entry && listed && entry.name !== name) {
      try {
        await commands.call('remove_diary', { dir: path, name: entry.name });
      } catch {
        // The old file stays; the notebook's own file is the new one.
      }
    }
    writtenNow.add(name.toLowerCase());
    result.written++;
  }

  const second = await listFolder(path);
  manifest.seen = {};
  for (const [lower, [name, time]] of second) {
    const before = first.get(lower);
    if (writtenNow.has(lower) || (before !== undefined && before[1] === time)) manifest.seen[name] = time;
  }
  if (!current()) return result;
  storeManifest(manifest);
  setFolderProblem(result.failed.length > 0 ? folderWriteProblemText(result.failed, writeError) : '');
  return result;
}
