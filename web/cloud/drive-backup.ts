// The app's Drive backup: the sync engine and its batch operations on the
// app's own Drive client, and the readers and policy the dialogs and the
// home screen use.
import { drive } from './drive';
import { createDriveOperations } from './drive-operations';
import { createDriveSync } from './drive-sync';

export const driveSync = createDriveSync(drive);
export const { syncDrive, runDriveSync, waitForDriveSync, disconnectDrive } = driveSync;
export const { listDriveOnlyBackups, restoreDriveBackups, findDriveDuplicates, trashDriveFiles } = createDriveOperations(
  drive,
  driveSync,
);
export { connectDrive, driveConfigured } from './drive';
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
export { DRIVE_SYNC_INTERVAL_MS, DRIVE_SYNC_START_DELAY_MS, type DriveSyncCounters, type DriveSyncOptions } from './drive-sync';
export type { DriveDuplicateGroup, DriveOnlyBackup, DriveRestoreResult } from './drive-operations';
