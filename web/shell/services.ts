// The seam between the interface and the notebook-file, print, Drive and
// update services. Callers reach them only through `services`, read at call
// time, so each service area plugs its implementation in with
// `provideServices` without any caller changing.
//
// Until an area is plugged in, its functions reject with NOT_AVAILABLE (or
// answer the empty value their contract allows) and its components render
// nothing: a placeholder never pretends the feature ran. The Drive flags and
// the removal queue are real from the start.

import type { ComponentType } from 'react';
import type { Notebook, Page } from '../data/records';
import { driveConnected, driveDeleteRemoteEnabled, driveStorageFull, queueDriveRemoval } from '../cloud/drive-flags';

export const NOT_AVAILABLE = 'This feature is not available in this build.';

export type ClashChoice = 'add' | 'skip';

/** The question put to the name-clash prompt for one restored file. */
export interface ClashInfo {
  title: string;
  numbered: string;
  identical: boolean;
  existingId: string;
  remaining?: number;
}

/** What one batch of restores remembers of the user's "for all" answer. */
export interface ClashMemo {
  remembered: ClashChoice | null;
}

export interface RestoreOptions {
  clash?: (info: ClashInfo) => Promise<ClashChoice>;
}

export interface BackupFile {
  name: string;
  blob: Blob;
}

export interface DriveSyncOptions {
  interactive?: boolean;
  onProgress?: (progress: unknown) => void;
}

export type MessageKind = 'note' | 'error';

export interface QuilletServices {
  // Notebook files: backup format and the Notebooks folder.
  buildBackup(notebookId: string): Promise<Blob>;
  restoreBackup(file: File | Blob, options?: RestoreOptions): Promise<Notebook | null>;
  newClashMemo(): ClashMemo;
  askClash(info: ClashInfo, memo: ClashMemo): Promise<ClashChoice>;
  watchDatabaseForFolderSync(): void;
  syncNotebooksFolder(): Promise<unknown>;
  notebooksFolderPath(): string;
  NameClashDialog: ComponentType;
  NotebooksFolderDialog: ComponentType<{ onClose: () => void; onMessage: (kind: MessageKind, text: string) => void }>;

  // Print, PDF export and saving files.
  printPages(root: HTMLElement): Promise<void>;
  exportPdf(root: HTMLElement, name: string): Promise<boolean>;
  saveFileWithDialog(blob: Blob, name: string, extension: string): Promise<boolean>;
  saveBackupsToFolder(files: BackupFile[]): Promise<number>;
  PrintExportPanel: ComponentType<{
    notebook: Notebook;
    pages: Page[];
    currentPage: number;
    onClose: () => void;
    settlePages?: (pageIds: readonly string[]) => Promise<Page[]>;
  }>;

  // Drive backup.
  driveConnected(): boolean;
  driveStorageFull(): boolean;
  driveDeleteRemoteEnabled(): boolean;
  queueDriveRemoval(notebookId: string): void;
  syncDrive(options?: DriveSyncOptions): Promise<unknown>;
  DriveBackupDialog: ComponentType<{ onClose: () => void }>;

  // Application updates.
  UpdateDialog: ComponentType;
}

function unavailable(): Promise<never> {
  return Promise.reject(new Error(NOT_AVAILABLE));
}

const Nothing = () => null;

function placeholders(): QuilletServices {
  return {
    buildBackup: unavailable,
    restoreBackup: unavailable,
    newClashMemo: () => ({ remembered: null }),
    askClash: async (_info, memo) => memo.remembered ?? 'add',
    watchDatabaseForFolderSync: () => {},
    syncNotebooksFolder: unavailable,
    notebooksFolderPath: () => '',
    NameClashDialog: Nothing,
    NotebooksFolderDialog: Nothing,
    printPages: unavailable,
    exportPdf: unavailable,
    saveFileWithDialog: unavailable,
    saveBackupsToFolder: unavailable,
    PrintExportPanel: Nothing,
    driveConnected,
    driveStorageFull,
    driveDeleteRemoteEnabled,
    queueDriveRemoval,
    syncDrive: unavailable,
    DriveBackupDialog: Nothing,
    UpdateDialog: Nothing,
  };
}

/** The services as currently provided; read members at call time. */
export const services: QuilletServices = placeholders();

/** Plugs in an area's implementations; later calls replace earlier ones. */
export function provideServices(implementations: Partial<QuilletServices>): void {
  Object.assign(services, implementations);
}
