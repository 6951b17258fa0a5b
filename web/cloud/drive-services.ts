// The Drive backup implementations the interface reaches through the
// shell's service seam; the root plugs them in with provideServices.
import type { QuilletServices } from '../shell/services';
import { syncDrive } from './drive-backup';
import { driveConnected, driveDeleteRemoteEnabled, driveStorageFull, queueDriveRemoval } from './drive-flags';
import { DriveBackupDialog } from './DriveBackupDialog';

export const driveServices = {
  driveConnected,
  driveStorageFull,
  driveDeleteRemoteEnabled,
  queueDriveRemoval,
  syncDrive,
  DriveBackupDialog,
} satisfies Partial<QuilletServices>;
