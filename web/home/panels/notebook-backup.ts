// "Save a backup file of this notebook": the notebook's ".diary" backup
// offered through the Save dialog, and the line the menu shows afterwards.

import type { Notebook } from '../../data/records';
import { errorText } from '../../shell/errorText';
import { services, type QuilletServices } from '../../shell/services';
import { backupFileName } from '../library-actions';

export const BACKUP_SAVED = 'Backup saved.';
export const BACKUP_FAILED = 'Backup failed';

/**
 * Builds and saves the backup. Resolves with the message to show: "Backup
 * saved.", null when the Save dialog was cancelled, or the failure's sentence.
 */
export async function saveNotebookBackupFile(
  notebook: Pick<Notebook, 'id' | 'title'>,
  port: Pick<QuilletServices, 'buildBackup' | 'saveFileWithDialog'> = services,
): Promise<string | null> {
  try {
    const blob = await port.buildBackup(notebook.id);
    const saved = await port.saveFileWithDialog(blob, backupFileName(notebook.title), 'diary');
    return saved ? BACKUP_SAVED : null;
  } catch (err) {
    return errorText(err, BACKUP_FAILED);
  }
}
