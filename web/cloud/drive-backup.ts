// The app's Drive backup: the sync engine and its batch operations on the
// app's own Drive client, and the readers and policy the dialogs and the
// home screen use. Callers go through the functions below, which read the
// current backup at call time, so a test page can put one on a stand-in
// Drive in its place (`replaceDriveBackup`).
import { isDesktopApp } from '../shell/native';
import type { DriveClient } from './drive-client';
import { drive } from './drive';
import { createDriveOperations, type DriveOnlyBackup } from './drive-operations';
import { createDriveSync, type DriveProgress, type DriveSyncOptions } from './drive-sync';

/** One Drive backup on `client`: engine, operations and the sign-in. */
export function createDriveBackup(client: DriveClient, isDesktop: () => boolean = isDesktopApp) {
  const sync = createDriveSync(client);
  return {
    ...sync,
    ...createDriveOperations(client, sync),
    connectDrive: () => client.connectDrive(),
    driveConfigured: () => client.driveConfigured(),
    isDesktop,
  };
}

export type DriveBackup = ReturnType<typeof createDriveBackup>;

let current: DriveBackup | null = null;

/** The backup in use, the app's own unless replaced. */
export function driveBackup(): DriveBackup {
  current ??= createDriveBackup(drive);
  return current;
}

/** Puts another backup in place of the app's (test pages). */
export function replaceDriveBackup(next: DriveBackup): void {
  current = next;
}

export const syncDrive = (options?: DriveSyncOptions) => driveBackup().syncDrive(options);
export const waitForDriveSync = () => driveBackup().waitForDriveSync();
export const disconnectDrive = () => driveBackup().disconnectDrive();
export const connectDrive = () => driveBackup().connectDrive();
export const driveConfigured = () => driveBackup().driveConfigured();
export const listDriveOnlyBackups = () => driveBackup().listDriveOnlyBackups();
export const restoreDriveBackups = (list: readonly DriveOnlyBackup[], onProgress?: DriveProgress) =>
  driveBackup().restoreDriveBackups(list, onProgress);
export const findDriveDuplicates = (onProgress?: DriveProgress) => driveBackup().findDriveDuplicates(onProgress);
export const trashDriveFiles = (fileIds: readonly string[]) => driveBackup().trashDriveFiles(fileIds);

export {
  driveConnected,
  driveDeleteRemoteEnabled,
  driveStorageFull,
  queueDriveRemoval,
  readPendingRemovals,
  setDriveDeleteRemote,
  writePendingRemovals,
} from './drive-flags';
export { driveDecisionCount, readDriveState, type DriveState } from './drive-maps';
export type { DriveSyncCounters, DriveSyncOptions } from './drive-sync';
export type { DriveDuplicateGroup, DriveOnlyBackup, DriveRestoreResult } from './drive-operations';
