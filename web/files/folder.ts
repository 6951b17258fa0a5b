// The Notebooks folder: one ".diary" file per notebook in a folder the user
// chose, kept in step a few seconds after each change. The interface root
// calls startFolderSyncOnLaunch once it has mounted; the home screen mounts
// NotebooksFolderDialog from its menu.

export { NotebooksFolderDialog, type NotebooksFolderDialogProps } from './NotebooksFolderDialog';
export {
  FOLDER_SYNC_DEBOUNCE_MS,
  FOLDER_SYNC_START_DELAY_MS,
  scheduleFolderSync,
  startFolderSyncOnLaunch,
  syncNotebooksFolder,
  watchDatabaseForFolderSync,
} from './folder-schedule';
export { chooseNotebooksFolder, folderProblemText, rememberFolderAccess, reopenFolderAccess, setNotebooksFolder } from './folder-access';
export { FOLDER_PROBLEM_EVENT, FolderAccessError, folderProblem, notebooksFolderPath, setFolderProblem } from './folder-state';
export type { FolderManifest, SavedFolderAccess } from './folder-state';
export { runFolderSync, writeFileInFolder, type FolderSyncResult } from './folder-sync';
export { folderSaveSummary } from './folder-summary';
export { fileNameMatchesTitle, replaceLoneSurrogates, safeFileStem, truncateByCharsAndBytes, uniqueDiaryFileName } from './folder-names';
export { folderCommands, replaceFolderCommands, type FolderCommands, type DiaryListingEntry, type OpenedFolder } from './folder-commands';
