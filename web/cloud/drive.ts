// The app's Drive client: the sign-in and Drive operations over the native
// shell, the system browser and the page's own fetch, with this build's
// settings.
import { callNativeCommand, isDesktopApp, listenAppEvent } from '../shell/native';
import { openInSystemBrowser } from '../shell/shell-api';
import { createDriveClient, type DrivePorts } from './drive-client';
import { buildDriveSettings, type DriveSettings } from './drive-settings';

/** The desktop ports, with `settings` in place of the build's own. */
export function desktopDrivePorts(settings: DriveSettings = buildDriveSettings()): DrivePorts {
  return {
    settings,
    isDesktop: isDesktopApp,
    call: (name, args) => callNativeCommand(name, args),
    listen: (event, handler) => listenAppEvent(event, (e) => handler(e.payload)),
    openBrowser: openInSystemBrowser,
    storage: () => globalThis.localStorage ?? null,
    fetch: (input, init) => globalThis.fetch(input, init),
    now: () => Date.now(),
    randomBytes: (n) => crypto.getRandomValues(new Uint8Array(n)),
    uuid: () => crypto.randomUUID(),
  };
}

export const drive = createDriveClient(desktopDrivePorts());

export const {
  driveConfigured,
  connectDrive,
  disconnectDrive,
  loadDriveToken,
  saveDriveToken,
  requestDriveToken,
  driveAccessToken,
  fetchWithTimeout,
  driveRequest,
  findDriveFolderByName,
  ensureDriveFolder,
  trashDriveFile,
  listDriveFolder,
  downloadDriveFile,
  uploadBackupToDrive,
} = drive;
export { base64Url } from './oauth-pkce';
export { driveFileName } from './drive-files';
export { DriveStorageFullError, isStorageQuotaError } from './drive-errors';
export type { DriveListedFile, BackupMetadata } from './drive-client';
export type { DriveToken } from './drive-token';
