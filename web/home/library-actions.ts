// The shelf's work outside the store: backing notebooks up to ".diary" files
// in a folder, restoring notebooks from chosen files, and the desktop
// shortcut of one notebook. Each works on its notebooks one after the other
// and answers what the banner should say; the home screen shows it.

import type { Notebook } from '../data/records';
import { callNativeCommand } from '../shell/native';
import { errorText } from '../shell/errorText';
import { services, type BackupFile } from '../shell/services';
import type { BannerKind } from './banner';
import { restoreFailure, restoreOutcome, skippedName, type RestoreBatch, type RestoreOutcome } from './restore-outcome';

export interface ActionMessage {
  kind: BannerKind;
  text: string;
}

/** An error's non-empty message, else `fallback` (a bare refusal text included). */
export function messageOf(err: unknown, fallback: string): string {
  return err instanceof Error && err.message !== '' ? err.message : fallback;
}

/** The backup file name of a notebook: its title, or "Notebook" when that is empty. */
export function backupFileName(title: string): string {
  return `${title === '' ? 'Notebook' : title}.diary`;
}

/**
 * Builds the backups of `list` in its order and has the user save them in a
 * folder. Answers the note, the error, or null for an empty list or a
 * cancelled folder choice.
 */
export async function backUpNotebooks(list: readonly Pick<Notebook, 'id' | 'title'>[]): Promise<ActionMessage | null> {
  if (list.length === 0) return null;
  try {
    const files: BackupFile[] = [];
    for (const n of list) {
      files.push({ name: backupFileName(n.title ?? ''), blob: await services.buildBackup(n.id) });
    }
    const n = await services.saveBackupsToFolder(files);
    if (n === 0) return null;
    return { kind: 'note', text: n === 1 ? 'Backed up 1 notebook.' : `Backed up ${n} notebooks.` };
  } catch (err) {
    return { kind: 'error', text: messageOf(err, 'Backup failed') };
  }
}

/**
 * Restores `files` in the given order as new notebooks, one batch with one
 * clash memo, so a "for the rest" answer settles only this batch's later
 * clashes. A failed file never stops the batch.
 */
export async function restoreFromFiles(files: readonly File[]): Promise<RestoreOutcome> {
  const memo = services.newClashMemo();
  const batch: RestoreBatch = { restored: [], skipped: [], failed: [] };
  for (const [i, file] of files.entries()) {
    const remaining = files.length - i - 1;
    try {
      const nb = await services.restoreBackup(file, {
        clash: (info) => services.askClash({ ...info, remaining }, memo),
      });
      if (nb) batch.restored.push(nb);
      else batch.skipped.push(skippedName(file.name));
    } catch (err) {
      batch.failed.push(restoreFailure(file.name, err));
    }
  }
  return restoreOutcome(batch, files.length);
}

/** Asks the desktop shell for a shortcut to the notebook on the user's Desktop. */
export async function createDesktopShortcut(notebook: Pick<Notebook, 'id' | 'title'>): Promise<ActionMessage> {
  try {
    await callNativeCommand('create_shortcut', { id: notebook.id, title: notebook.title });
    return { kind: 'note', text: `Shortcut for “${notebook.title}” added to your Desktop.` };
  } catch (err) {
    return { kind: 'error', text: errorText(err, 'Could not create the shortcut') };
  }
}
