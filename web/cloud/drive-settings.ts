// What the Drive client needs to know about Google: the client the app signs
// in as and where Google's endpoints are. They are build settings, baked in
// by the web build (vite.config.ts reads GOOGLE_CLIENT_ID and its kin), so
// no code change is needed to set up Drive, and a test build can point the
// endpoints at stand-in servers. An empty client id means Drive is not set
// up in this build.

export interface DriveSettings {
  clientId: string;
  clientSecret: string;
  authEndpoint: string;
  tokenEndpoint: string;
  revokeEndpoint: string;
  apiBase: string;
  uploadBase: string;
}

/** Google's own endpoints, used unless the build names others. */
export const GOOGLE_ENDPOINTS = {
  authEndpoint: 'https://accounts.google.com/o/oauth2/v2/auth',
  tokenEndpoint: 'https://oauth2.googleapis.com/token',
  revokeEndpoint: 'https://oauth2.googleapis.com/revoke',
  apiBase: 'https://www.googleapis.com/drive/v3',
  uploadBase: 'https://www.googleapis.com/upload/drive/v3',
} as const;

declare const __QUILLET_DRIVE_SETTINGS__: Partial<DriveSettings> | undefined;

/** The settings this build was made with. */
export function buildDriveSettings(): DriveSettings {
  const baked = typeof __QUILLET_DRIVE_SETTINGS__ === 'object' ? __QUILLET_DRIVE_SETTINGS__ : undefined;
  return { clientId: '', clientSecret: '', ...GOOGLE_ENDPOINTS, ...baked };
}

/** Google's per-file Drive scope and "openid": the app sees only what it made. */
export const DRIVE_SCOPE = 'https://www.googleapis.com/auth/drive.file openid';
export const DRIVE_FOLDER_NAME = 'Vellora Backup Folder (do not touch)';
export const LEGACY_DRIVE_FOLDER_NAMES = ['Quillet-Backups-kestrova-7f3a9c1e'];
/** The largest download accepted, in bytes (200 MiB). */
export const MAX_DRIVE_FILE_BYTES = 209_715_200;
/** Time limit of an ordinary request, the token request included, in ms. */
export const DRIVE_REQUEST_TIMEOUT_MS = 120_000;
/** Time limit of a download or upload, in ms. */
export const DRIVE_TRANSFER_TIMEOUT_MS = 600_000;
/** The App's first background pass, in ms after it mounts. */
export const DRIVE_SYNC_START_DELAY_MS = 8_000;
/** Time between the App's later background passes, counted from the mount, in ms. */
export const DRIVE_SYNC_INTERVAL_MS = 600_000;
/** The secret that holds the token set. */
export const DRIVE_TOKEN_SECRET = 'google-drive-token';
