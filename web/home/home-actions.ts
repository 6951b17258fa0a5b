// The shelf's dialog operations over the store. Each resolves only after its
// writes; a failure reaches the caller, which leaves its dialog as it was.

import { createNotebook, deleteNotebookForever, emptyTrash, nextDefaultNotebookTitle, updateNotebook } from '../data/store';
import type { Notebook } from '../data/records';
import { services } from '../shell/services';
import { todayUtc } from './shelf-rules';

/** A new notebook named `name` trimmed, or the next free "Notebook #n" asked now; started today (UTC). */
export async function createNamedNotebook(name: string, theme: string, now: number = Date.now()): Promise<Notebook> {
  const title = name.trim() === '' ? await nextDefaultNotebookTitle() : name.trim();
  return createNotebook(title, '', todayUtc(now), theme);
}

/** Renames to `name` trimmed; a blank name changes nothing. */
export async function renameNotebook(id: string, name: string): Promise<void> {
  const title = name.trim();
  if (title === '') return;
  await updateNotebook(id, { title });
}

/**
 * Deletes one notebook, or every one in the Trash ("all"), for good; then,
 * when Drive copies are to go too and Drive is connected, starts a quiet
 * Drive run that removes them now. Its failure is nobody's business here.
 */
export async function deleteForever(target: string): Promise<void> {
  if (target === 'all') await emptyTrash();
  else await deleteNotebookForever(target);
  if (services.driveDeleteRemoteEnabled() && services.driveConnected()) {
    void services.syncDrive().catch(() => {});
  }
}
