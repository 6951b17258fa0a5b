// What a batch of restores from ".diary" files tells the user, decided
// without React or the database. A file that is not a backup at all gets the
// "not a Vellora backup file" sentences; a file that is a backup but could
// not be restored (a damaged picture, a damaged file, a full disk) is named
// with the restore's own sentence, so the user is never told a real backup
// is not one.

import { NOT_A_BACKUP } from '../files/backup-format';
import type { Notebook } from '../data/records';
import { errorText } from '../shell/errorText';
import type { BannerKind } from './banner';

/** A file that could not be restored: its whole name and why. */
export interface RestoreFailure {
  name: string;
  /** The restore's sentence; null when the file is not a backup at all. */
  reason: string | null;
}

/** Everything a batch produced, each list in file order. */
export interface RestoreBatch {
  restored: Pick<Notebook, 'id' | 'title'>[];
  skipped: string[];
  failed: RestoreFailure[];
}

export type RestoreOutcome = { kind: 'open'; notebook: Pick<Notebook, 'id' | 'title'> } | { kind: BannerKind; text: string };

const RESTORE_FAILED = 'The file could not be restored.';

/** A file name less a final ".diary" in any case. */
export function skippedName(fileName: string): string {
  return fileName.replace(/\.diary$/i, '');
}

/** How a failed file is reported: the restore's refusal of a non-backup, or its own sentence. */
export function restoreFailure(name: string, err: unknown): RestoreFailure {
  const reason = errorText(err, RESTORE_FAILED);
  return { name, reason: reason === NOT_A_BACKUP ? null : reason };
}

function skippedClause(skipped: readonly string[]): string {
  if (skipped.length === 0) return '';
  const names = skipped.join(', ');
  return skipped.length === 1
    ? ` Skipped 1 that was already here: ${names}.`
    : ` Skipped ${skipped.length} that were already here: ${names}.`;
}

function notBackupSentence(names: readonly string[]): string {
  return names.length === 1
    ? `Skipped ${names[0]} because it is not a Vellora backup file. Please select .diary files.`
    : `Skipped ${names.join(', ')} because they are not Vellora backup files. Please select .diary files.`;
}

/** The banner or the open of one batch of `fileCount` chosen files. */
export function restoreOutcome(batch: RestoreBatch, fileCount: number): RestoreOutcome {
  const { restored, skipped, failed } = batch;
  const r = restored.length;
  if (r === 1 && failed.length === 0 && skipped.length === 0) return { kind: 'open', notebook: restored[0] };

  if (failed.length > 0) {
    const notBackups = failed.filter((f) => f.reason === null).map((f) => f.name);
    const broken = failed.filter((f) => f.reason !== null);
    if (broken.length === 0 && r === 0 && skipped.length === 0) {
      return {
        kind: 'error',
        text:
          fileCount === 1 ? NOT_A_BACKUP : `None of these are Vellora backup files: ${notBackups.join(', ')}. Please select .diary files.`,
      };
    }
    const parts: string[] = [];
    if (r > 0 || skipped.length > 0) {
      parts.push(r > 0 ? `Restored ${r}: ${restored.map((n) => n.title).join(', ')}.` : `Restored ${r}.`);
    }
    if (notBackups.length > 0) parts.push(notBackupSentence(notBackups));
    for (const f of broken) parts.push(`Could not restore ${f.name}: ${f.reason}`);
    return { kind: 'error', text: parts.join(' ') + skippedClause(skipped) };
  }

  if (r > 0) return { kind: 'note', text: restoredSentence(restored) + skippedClause(skipped) };
  return { kind: 'note', text: 'Nothing was added.' + skippedClause(skipped) };
}

function restoredSentence(restored: readonly Pick<Notebook, 'title'>[]): string {
  const titles = restored.map((n) => n.title).join(', ');
  return restored.length === 1 ? `Restored 1 notebook: ${titles}.` : `Restored ${restored.length} notebooks: ${titles}.`;
}

/** The banner of an outcome that may no longer open anything: the one notebook is named instead. */
export function outcomeMessage(outcome: RestoreOutcome): { kind: BannerKind; text: string } {
  return outcome.kind === 'open' ? { kind: 'note', text: restoredSentence([outcome.notebook]) } : outcome;
}
