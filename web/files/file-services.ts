// The notebook-file implementations the interface reaches through the
// shell's service seam; the root plugs them in with provideServices.

import type { QuilletServices } from '../shell/services';
import { buildBackup } from './backup-format';
import { askClash, newClashMemo } from './clash';
import { syncNotebooksFolder, watchDatabaseForFolderSync } from './folder-schedule';
import { notebooksFolderPath } from './folder-state';
import { NameClashDialog } from './NameClashDialog';
import { NotebooksFolderDialog } from './NotebooksFolderDialog';
import { restoreBackup } from './restore-backup';

export const backupServices = {
  buildBackup,
  restoreBackup,
  newClashMemo,
  askClash,
  NameClashDialog,
  watchDatabaseForFolderSync,
  syncNotebooksFolder,
  notebooksFolderPath,
  NotebooksFolderDialog,
} satisfies Partial<QuilletServices>;
