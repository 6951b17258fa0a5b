// The Reduce animations preference. It is the one preference key without the
// "qv:" prefix, kept for data written by earlier versions.

export const REDUCE_MOTION_KEY = 'reduceMotion';

/** True only when the stored text is exactly "1"; missing or unreadable storage reads false. */
export function readReduceMotion(): boolean {
  try {
    return globalThis.localStorage?.getItem(REDUCE_MOTION_KEY) === '1';
  } catch {
    return false;
  }
}

/** Stores the preference; a failed write keeps it until the page reloads. */
export function storeReduceMotion(on: boolean): void {
  try {
    globalThis.localStorage?.setItem(REDUCE_MOTION_KEY, on ? '1' : '0');
  } catch {
    // Storage refused: the setting still holds for this run.
  }
}
