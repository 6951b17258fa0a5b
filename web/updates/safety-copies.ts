// Before an update, one ".diary" copy of every notebook goes into a folder
// of its own for this install attempt (the native side keeps the newest
// three). Names are made here; the native side makes them path-safe.
import { replaceLoneSurrogates } from '../files/folder-names';
import { APP_VERSION } from '../shell/product';

const TITLE_MAX_CODE_POINTS = 60;

const two = (n: number) => String(n).padStart(2, '0');

/** The local date and time as 20261214T180509, then "-from-" and the running version. */
export function safetyBackupStamp(now: Date = new Date(), version: string = APP_VERSION): string {
  const date = `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}`;
  const time = `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  return `${date}T${time}-from-${version}`;
}

/** The file name (without extension) for one notebook: its title cut to 60 code points, "-", six id characters. */
export function safetyBackupName(title: string, id: string): string {
  const trimmed = replaceLoneSurrogates(title).trim();
  const cut = Array.from(trimmed).slice(0, TITLE_MAX_CODE_POINTS).join('').trim();
  return `${cut || 'Untitled'}-${id.slice(0, 6)}`;
}

/**
 * The file name the native side will store `name` under (its path-safe
 * form). Two notebooks that come out the same would overwrite each other in
 * one folder.
 */
export function storedNameKey(name: string): string {
  let mapped = '';
  for (const ch of name) mapped += /^[A-Za-z0-9 ._-]$/.test(ch) ? ch : '_';
  mapped = mapped.replace(/^[. ]+|[. ]+$/g, '');
  return mapped === '' ? 'backup' : mapped.slice(0, 80);
}

/**
 * The names for a run, in order: a name whose stored form an earlier one
 * of the run already took gets "-2", "-3"… so no copy replaces another.
 */
export function distinctBackupNames(names: string[]): string[] {
  const taken = new Set<string>();
  return names.map((name) => {
    let candidate = name;
    for (let n = 2; taken.has(storedNameKey(candidate)); n++) candidate = `${name}-${n}`;
    taken.add(storedNameKey(candidate));
    return candidate;
  });
}

export interface SafetyCopyPorts {
  /** Every notebook, Trash included, in ascending order of id. */
  notebooks: () => Promise<{ id: string; title: string }[]>;
  buildBackup: (id: string) => Promise<Blob>;
  writeCopy: (bytes: Uint8Array, stamp: string, name: string) => Promise<unknown>;
  now: () => Date;
}

async function loadPorts(): Promise<SafetyCopyPorts> {
  const [{ db }, { buildBackup }, { callNativeCommand }] = await Promise.all([
    import('../data/db'),
    import('../files/backup-format'),
    import('../shell/native'),
  ]);
  return {
    notebooks: () => db.notebooks.orderBy('id').toArray(),
    buildBackup,
    writeCopy: (bytes, stamp, name) => callNativeCommand('write_update_backup', bytes, { 'x-stamp': stamp, 'x-name': name }),
    now: () => new Date(),
  };
}

/**
 * Writes a copy of every notebook into one stamp folder, one at a time.
 * Rejects with the first failure; nothing is written after it.
 */
export async function saveSafetyCopies(ports?: SafetyCopyPorts): Promise<void> {
  const p = ports ?? (await loadPorts());
  const stamp = safetyBackupStamp(p.now());
  const notebooks = await p.notebooks();
  const names = distinctBackupNames(notebooks.map((nb) => safetyBackupName(nb.title, nb.id)));
  for (const [i, nb] of notebooks.entries()) {
    const blob = await p.buildBackup(nb.id);
    const bytes = new Uint8Array(await blob.arrayBuffer());
    await p.writeCopy(bytes, stamp, names[i]);
  }
}
