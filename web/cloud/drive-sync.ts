// The Drive sync engine: one backup file per notebook in the app's Drive
// folder, kept both ways. A pass uploads every notebook newer than its Drive
// copy, brings in notebooks that exist only in Drive, takes a newer Drive
// copy of a notebook that also changed here in as a notebook of its own, and
// works off the queue of Drive copies to trash. It never changes or replaces
// a local notebook: everything from Drive arrives as a new notebook.
//
// Before each upload the engine remembers the content hash of what it puts
// up, so a Drive copy holding that content is known as its own older
// version: an upload whose answer was lost, or a restore elsewhere put back
// up. A Drive copy this computer cannot restore (a later version, damaged,
// too large) is left out of the pass, which goes on with the rest and ends
// by naming it; the next pass tries it again.
//
// Passes and the batch operations share one slot, so the stored maps are
// never read and written by two at once: an operation waits for a pass, a
// pass for an operation. Each step that changed Drive or the database stores
// the maps at once, so a pass that fails halfway does not bring the same
// copy in again at the next tick. A disconnect ends the connection's
// generation: whatever still runs from before stores nothing more.
import type { Notebook } from '../data/records';
import { latestChangeOf } from '../data/store';
import { backupBlob, backupDocument, parseJson, readBackupText, sameBackupContent } from '../files/backup-format';
import { askClash, newClashMemo } from '../files/clash';
import { backupContentHash } from '../files/fingerprint';
import { BACKUP_REFUSALS, restoreBackup } from '../files/restore-backup';
import type { DriveClient, DriveListedFile } from './drive-client';
import { DRIVE_SYNC_KEYS } from './drive-client';
import { DriveCopiesLeftOutError, DriveStorageFullError, FILE_TOO_LARGE, NOT_CONNECTED, type LeftOutCopy } from './drive-errors';
import { driveFileName } from './drive-files';
import { readPendingRemovals, setDriveStorageFull, writeJsonSetting, writePendingRemovals } from './drive-flags';
import {
  DRIVE_STATE_KEY,
  fileFromBytes,
  indexByNbId,
  listedTitle,
  localNotebookIds,
  nbIdOf,
  notebookExists,
  notebooksInKeyOrder,
  readDriveMaps,
  stampOf,
  takenStamp,
  writeDriveMaps,
  type DriveMaps,
} from './drive-maps';

export interface DriveSyncCounters {
  uploaded: number;
  downloaded: number;
  renamed: number;
  skipped: number;
  needsDecision: number;
  keptInDrive: number;
}

/** (done, total): (k, n) before item k, (n, n) at the end; (0, 0) alone with nothing to do. */
export type DriveProgress = (done: number, total: number) => void;

export interface DriveSyncOptions {
  /** May put the clash prompt in front of the user; default false. */
  interactive?: boolean;
  onProgress?: DriveProgress;
}

/** What the engine uses of the Drive client. */
export type DriveSyncClient = Pick<
  DriveClient,
  | 'ensureDriveFolder'
  | 'listDriveFolder'
  | 'downloadDriveFile'
  | 'uploadBackupToDrive'
  | 'getDriveFile'
  | 'renameDriveFile'
  | 'trashDriveFile'
  | 'disconnectDrive'
>;

const zeroCounters = (): DriveSyncCounters => ({
  uploaded: 0,
  downloaded: 0,
  renamed: 0,
  skipped: 0,
  needsDecision: 0,
  keptInDrive: 0,
});

/** Whether a download or restore failed for a fault of the Drive copy itself. */
function isRefusedCopy(err: unknown): err is Error {
  return err instanceof Error && (err.message === FILE_TOO_LARGE || BACKUP_REFUSALS.includes(err.message));
}

/** The listed file of notebook `id`: the one of its own nbId, else its alias's. */
function driveFileOf(id: string, byNbId: ReadonlyMap<string, DriveListedFile>, maps: DriveMaps): DriveListedFile | undefined {
  const aliasOf = maps.alias[id];
  return byNbId.get(id) ?? (aliasOf !== undefined ? byNbId.get(aliasOf) : undefined);
}

const settled = (p: Promise<unknown>) =>
  p.then(
    () => {},
    () => {},
  );

export function createDriveSync(client: DriveSyncClient, now: () => number = Date.now) {
  let slot: { kind: 'pass' | 'operation'; done: Promise<unknown> } | null = null;
  let generation = 0;

  function occupy<T>(kind: 'pass' | 'operation', work: () => Promise<T>): Promise<T> {
    const done = work();
    const entry = { kind, done };
    slot = entry;
    const clear = () => {
      if (slot === entry) slot = null;
    };
    done.then(clear, clear);
    return done;
  }

  /** Resolves once neither a pass nor an operation runs, whatever their outcome. */
  async function waitForDriveSync(): Promise<void> {
    while (slot) await settled(slot.done);
  }

  /**
   * Runs a batch operation in the shared slot, after whatever runs now. A
   * free slot is taken at once, so a pass called right after cannot slip in.
   */
  function exclusive<T>(work: () => Promise<T>): Promise<T> {
    if (!slot) return occupy('operation', work);
    return waitForDriveSync().then(() => exclusive(work));
  }

  /** A store that refuses once the connection it was made under has ended. */
  function storerFor(maps: DriveMaps, mine = generation): () => void {
    return () => {
      if (mine !== generation) throw new Error(NOT_CONNECTED);
      writeDriveMaps(maps);
    };
  }

  /** Forgets the sync state at once, then signs out (the revoke runs on by itself). */
  function disconnectDrive(): Promise<void> {
    generation++;
    for (const key of DRIVE_SYNC_KEYS) {
      try {
        globalThis.localStorage?.removeItem(key);
      } catch {
        // Unwritable storage: the client tries again.
      }
    }
    return client.disconnectDrive();
  }

  /**
   * Downloads a newer Drive copy of notebook `localId` and adds it as a new
   * notebook with a fresh id, unless it holds exactly what the local
   * notebook holds apart from ids and stamps, or what this computer itself
   * last uploaded of it (its content hash is `uploaded`). A computer that
   * restores a notebook uploads it again with the moment of the restore as
   * its stamp; without these checks every other computer would take that
   * unchanged copy in as a "(1)" notebook, and so would this one take its
   * own older version once the notebook changed here again. Ink, pictures,
   * dates, tags and the notebook's own fields count as much as the text: a
   * copy that differs in any of them is someone's change and comes in.
   * Gives the stamp of the version the download took in.
   */
  async function importDriveCopy(
    file: DriveListedFile,
    localId: string,
    uploaded: string | undefined,
    counters: DriveSyncCounters,
  ): Promise<number> {
    const copy = fileFromBytes(await client.downloadDriveFile(file.id), file.name);
    const doc = parseJson(await readBackupText(copy));
    const taken = takenStamp(stampOf(file), doc);
    if (sameBackupContent(doc, await backupDocument(localId))) return taken;
    if (uploaded !== undefined && (await backupContentHash(doc)) === uploaded) return taken;
    const info = { renamed: false };
    await restoreBackup(copy, { info });
    counters.downloaded++;
    if (info.renamed) counters.renamed++;
    return taken;
  }

  /**
   * Whether the Drive file still holds a version this computer has seen:
   * the one the listing showed, or the one this pass took in. Another
   * computer may have replaced it since; overwriting it then would lose
   * that version unseen, so the upload waits for the next pass, which
   * takes it in as the change it is.
   */
  async function stillAsSeen(file: DriveListedFile, seen: number | undefined): Promise<boolean> {
    const now = await client.getDriveFile(file.id);
    return !now.trashed && (stampOf(now) === stampOf(file) || stampOf(now) === seen);
  }

  /** Every listed file that belongs to `id`: its own nbId, its alias's, and its mapped file. */
  function filesOfNotebook(id: string, listed: readonly DriveListedFile[], maps: DriveMaps): DriveListedFile[] {
    const alias = maps.alias[id];
    return listed.filter((f) => {
      const nbId = nbIdOf(f);
      return nbId === id || (alias !== undefined && nbId === alias) || f.id === maps.files[id];
    });
  }

  async function workOffRemovals(listed: DriveListedFile[], maps: DriveMaps, store: () => void): Promise<void> {
    const queue = readPendingRemovals();
    const stayed: string[] = [];
    for (let i = 0; i < queue.length; i++) {
      const id = queue[i];
      let failed = false;
      for (const file of filesOfNotebook(id, listed, maps)) {
        try {
          await client.trashDriveFile(file.id);
          listed.splice(listed.indexOf(file), 1);
        } catch (err) {
          if (err instanceof DriveStorageFullError) throw err;
          failed = true;
        }
      }
      if (failed) stayed.push(id);
      else {
        delete maps.files[id];
        delete maps.seen[id];
        delete maps.alias[id];
        delete maps.uploaded[id];
        store();
      }
      const added = readPendingRemovals().filter((q) => !queue.includes(q));
      writePendingRemovals([...stayed, ...queue.slice(i + 1), ...added]);
    }
  }

  /** A local notebook against its Drive file: mapped, taken in, uploaded or left for the next pass. */
  async function syncNotebook(
    nb: Notebook,
    byNbId: ReadonlyMap<string, DriveListedFile>,
    maps: DriveMaps,
    folderId: string,
    counters: DriveSyncCounters,
    store: () => void,
  ): Promise<void> {
    const id = nb.id;
    const title = String(nb.title ?? '');
    const latest = await latestChangeOf(id, nb.updatedAt);
    const file = driveFileOf(id, byNbId, maps);
    const driveStamp = stampOf(file);
    const wasMapped = id in maps.files;

    if (file && driveStamp >= latest) {
      maps.files[id] = file.id;
      const name = driveFileName(title);
      if (file.name !== name) {
        try {
          await client.renameDriveFile(file.id, name);
        } catch (err) {
          if (err instanceof DriveStorageFullError) throw err;
        }
      }
      const threshold = id in maps.seen ? maps.seen[id] : wasMapped ? driveStamp : 0;
      maps.seen[id] =
        driveStamp > latest && driveStamp > threshold ? await importDriveCopy(file, id, maps.uploaded[id], counters) : driveStamp;
      return;
    }

    if (file && driveStamp > (id in maps.seen ? maps.seen[id] : driveStamp)) {
      // The Drive copy changed since this computer last saw it: keep it as
      // a notebook of its own before the local version goes over it.
      maps.seen[id] = await importDriveCopy(file, id, maps.uploaded[id], counters);
      store();
    }
    if (file && !(await stillAsSeen(file, maps.seen[id]))) return;
    const metadata = {
      name: driveFileName(title),
      appProperties: { nbId: file ? nbIdOf(file) : id, stamp: String(latest), title: title.slice(0, 100) },
      ...(file ? {} : { parents: [folderId] }),
    };
    const doc = await backupDocument(id);
    // Stored before the upload: one whose answer is lost may still land in Drive.
    const hash = await backupContentHash(doc);
    if (hash !== undefined) maps.uploaded[id] = hash;
    store();
    maps.files[id] = await client.uploadBackupToDrive(backupBlob(doc), metadata, file?.id ?? null);
    maps.seen[id] = latest;
    counters.uploaded++;
  }

  /** One pass; only `syncDrive` calls it. */
  async function runDriveSync(options: DriveSyncOptions = {}): Promise<DriveSyncCounters> {
    const mine = generation;
    const counters = zeroCounters();
    const progress = options.onProgress ?? (() => {});
    const folderId = await client.ensureDriveFolder();
    const maps = readDriveMaps();
    const store = storerFor(maps, mine);
    const listed = await client.listDriveFolder(folderId);
    const leftOut: LeftOutCopy[] = [];
    /** Notes a copy that failed for a fault of its own and gives true; false for any other failure. */
    const leaveOut = (err: unknown, file: DriveListedFile | undefined): boolean => {
      if (!file || !isRefusedCopy(err)) return false;
      leftOut.push({ title: listedTitle(file), reason: err.message });
      return true;
    };

    await workOffRemovals(listed, maps, store);
    const byNbId = indexByNbId(listed);
    for (const nbId of Object.keys(maps.needsDecision)) if (!byNbId.has(nbId)) delete maps.needsDecision[nbId];

    const localIds = await localNotebookIds();
    const aliasTargets = new Set(Object.values(maps.alias));
    const candidates = [...byNbId].filter(
      ([nbId, file]) => !localIds.has(nbId) && !(nbId in maps.files) && !aliasTargets.has(nbId) && maps.skipped[nbId] !== stampOf(file),
    );
    counters.keptInDrive = [...byNbId.keys()].filter((nbId) => !localIds.has(nbId) && nbId in maps.files).length;

    const memo = newClashMemo();
    const n = candidates.length;
    for (let k = 0; k < n; k++) {
      const [nbId, file] = candidates[k];
      progress(k, n);
      const info = { renamed: false };
      const skipped: { existingId?: string; identical?: boolean } = {};
      let copy: File;
      let restored: Notebook | null;
      try {
        copy = fileFromBytes(await client.downloadDriveFile(file.id), file.name);
        restored = await restoreBackup(copy, {
          preserveId: true,
          info,
          skipped,
          clash: options.interactive ? (clash) => askClash({ ...clash, remaining: n - k - 1 }, memo) : async () => 'skip',
        });
      } catch (err) {
        if (leaveOut(err, file)) continue;
        throw err;
      }
      if (restored) {
        maps.files[restored.id] = file.id;
        if (restored.id !== nbId) maps.files[nbId] = file.id;
        maps.seen[nbId] = takenStamp(stampOf(file), parseJson(await readBackupText(copy)));
        delete maps.needsDecision[nbId];
        counters.downloaded++;
        if (info.renamed) counters.renamed++;
      } else if (options.interactive) {
        const existing = skipped.existingId;
        if (skipped.identical && existing && !(existing in maps.files) && !(existing in maps.alias)) {
          maps.alias[existing] = nbId;
        } else maps.skipped[nbId] = stampOf(file);
        delete maps.needsDecision[nbId];
        counters.skipped++;
      } else {
        maps.needsDecision[nbId] = listedTitle(file);
        counters.needsDecision++;
      }
      store();
    }
    progress(n, n);

    for (const nb of await notebooksInKeyOrder()) {
      if (nb.deletedAt !== undefined && nb.deletedAt !== null) continue;
      try {
        await syncNotebook(nb, byNbId, maps, folderId, counters, store);
      } catch (err) {
        if (err instanceof DriveStorageFullError) throw err;
        // Deleted forever while the pass ran: nothing is left to back up.
        // A Drive copy that cannot come in is not uploaded over either.
        if ((await notebookExists(nb.id)) && !leaveOut(err, driveFileOf(nb.id, byNbId, maps))) throw err;
      }
      store();
    }

    store();
    writeJsonSetting(DRIVE_STATE_KEY, { lastSync: now(), folderId });
    if (leftOut.length > 0) throw new DriveCopiesLeftOutError(leftOut);
    return counters;
  }

  /**
   * The only way to run a pass, one at a time. A background call made while
   * a pass runs gets that pass's outcome; an interactive call waits for it
   * and runs a pass of its own. Either waits for a running operation first.
   */
  async function syncDrive(options: DriveSyncOptions = {}): Promise<DriveSyncCounters> {
    for (;;) {
      const current = slot;
      if (!current) break;
      if (current.kind === 'pass' && !options.interactive) return current.done as Promise<DriveSyncCounters>;
      await settled(current.done);
    }
    return occupy('pass', async () => {
      try {
        const counters = await runDriveSync(options);
        setDriveStorageFull(false);
        return counters;
      } catch (err) {
        if (err instanceof DriveStorageFullError) setDriveStorageFull(true);
        // Every upload of that pass went through.
        else if (err instanceof DriveCopiesLeftOutError) setDriveStorageFull(false);
        throw err;
      }
    });
  }

  return { syncDrive, runDriveSync, waitForDriveSync, exclusive, storerFor, disconnectDrive };
}

export type DriveSync = ReturnType<typeof createDriveSync>;
