// "Later" on an update: its version is put off for three days in local
// storage ("qv:update-later"). Unreadable values read as no postponement and
// failed writes are ignored.

export const UPDATE_DEFER_MS = 259_200_000;
const KEY = 'qv:update-later';

export interface UpdateDeferral {
  version: string;
  until: number;
}

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function deferUpdate(version: string, now: number = Date.now(), store: Storage | null = storage()): void {
  try {
    const record: UpdateDeferral = { version, until: now + UPDATE_DEFER_MS };
    store?.setItem(KEY, JSON.stringify(record));
  } catch {
    /* a full or refused storage only loses the postponement */
  }
}

export function isUpdateDeferred(version: string, now: number = Date.now(), store: Storage | null = storage()): boolean {
  try {
    const raw = store?.getItem(KEY);
    if (!raw) return false;
    const record = JSON.parse(raw) as unknown;
    if (!record || typeof record !== 'object') return false;
    const { version: v, until } = record as Partial<UpdateDeferral>;
    return v === version && typeof until === 'number' && now < until;
  } catch {
    return false;
  }
}
