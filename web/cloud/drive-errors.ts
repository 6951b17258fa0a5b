// The sentences the Drive client fails with, and how Drive's failure
// answers map onto them. Callers show an error's message as it stands.

export const NOT_CONFIGURED = 'Google Drive is not set up in this build yet.';
export const DESKTOP_ONLY = 'Google Drive backup is available in the desktop app.';
export const SIGN_IN_TIMEOUT = 'Sign-in took too long. Please try again.';
export const SIGN_IN_CANCELLED = 'Google sign-in was cancelled.';
export const SIGN_IN_UNVERIFIED = 'Google sign-in could not be verified. Please try again.';
export const SIGN_IN_FAILED = 'Google sign-in failed';
export const NOT_CONNECTED = 'Not connected to Google Drive.';
export const NO_ANSWER_IN_TIME = 'Google Drive did not answer in time. Check your internet connection and try again.';
export const ACCESS_EXPIRED = 'Google Drive access expired. Please reconnect.';
export const FILE_TOO_LARGE = 'A file in Drive is too large to restore.';
/** Drive answered a success without what the app asked for (an id). */
export const UNREADABLE_ANSWER = 'Google Drive sent an answer the app could not read. Please try again.';
export const STORAGE_FULL =
  "We couldn't sync your notebook because your Google Drive doesn't have enough available storage. Free up some space in Google Drive and try again.";

/** Drive refused a request for lack of space; told apart by its type. */
export class DriveStorageFullError extends Error {
  constructor() {
    super(STORAGE_FULL);
    this.name = 'DriveStorageFullError';
  }
}

/** A Drive copy a pass left out: its title and the sentence its restore failed with. */
export interface LeftOutCopy {
  title: string;
  reason: string;
}

/**
 * The end of a pass that left out Drive copies this computer cannot
 * restore. Everything else was synced; the next pass tries them again.
 */
export class DriveCopiesLeftOutError extends Error {
  readonly copies: readonly LeftOutCopy[];
  constructor(copies: readonly LeftOutCopy[]) {
    const each = copies.map((c) => `Could not restore “${c.title}” from Google Drive. ${c.reason}`);
    super([...each, `The next sync tries ${copies.length === 1 ? 'it' : 'them'} again.`].join(' '));
    this.name = 'DriveCopiesLeftOutError';
    this.copies = copies;
  }
}

/** True when a Drive error body names the reason "storageQuotaExceeded". */
export function isStorageQuotaError(body: unknown): boolean {
  const errors = (body as { error?: { errors?: unknown } } | null)?.error?.errors;
  return (
    Array.isArray(errors) &&
    errors.some((e) => typeof e === 'object' && e !== null && (e as { reason?: unknown }).reason === 'storageQuotaExceeded')
  );
}

/** The error for a Drive answer that is not a success; `body` is its JSON or null. */
export function driveFailure(status: number, body: unknown): Error {
  if (status === 401) return new Error(ACCESS_EXPIRED);
  if (status === 403 && isStorageQuotaError(body)) return new DriveStorageFullError();
  return new Error(`Google Drive error (${status}).`);
}

/** The sentence for a refusal of the token endpoint. */
export function tokenFailure(body: unknown): Error {
  const b = (typeof body === 'object' && body !== null ? body : {}) as Record<string, unknown>;
  for (const key of ['error_description', 'error']) {
    const v = b[key];
    if (typeof v === 'string' && v !== '') return new Error(v);
  }
  return new Error(SIGN_IN_FAILED);
}
