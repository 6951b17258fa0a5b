// The batch operations of the Drive dialogs beside the sync pass: list and
// bring back the notebooks that are only in Drive, find Drive files with
// the same pages, and move chosen files to Drive's Trash. Each runs in the
// engine's shared slot, so a pass never writes the maps while one of them
// does; the two that change anything store the maps after every item.
import { parseJson, readBackupText } from '../files/backup-format';
import { inspectBackupBlob } from '../files/fingerprint';
import { askClash, newClashMemo } from '../files/clash';
import { restoreBackup } from '../files/restore-backup';
import type { DriveClient } from './drive-client';
import { fileFromBytes, listedTitle, localNotebookIds, nbIdOf, readDriveMaps, stampOf, takenStamp } from './drive-maps';
import type { DriveProgress, DriveSync } from './drive-sync';

export interface DriveOnlyBackup {
  fileId: string;
  nbId: string;
  /** At most 100 characters. */
  title: string;
  stamp: number;
}

export interface DriveRestoreResult {
  added: number;
  skipped: number;
}

export interface DriveDuplicateCopy {
  fileId: string;
  /** "" when the file carries none. */
  nbId: string;
  title: string;
  stamp: number;
  onThisComputer: boolean;
}

export interface DriveDuplicateGroup {
  copies: DriveDuplicateCopy[];
}

export type DriveOperationsClient = Pick<DriveClient, 'ensureDriveFolder' | 'listDriveFolder' | 'downloadDriveFile' | 'trashDriveFile'>;

export function createDriveOperations(client: DriveOperationsClient, sync: Pick<DriveSync, 'exclusive' | 'storerFor'>) {
  async function listFolder() {
    return client.listDriveFolder(await client.ensureDriveFolder());
  }

  /** Every Drive file of a notebook that is not on this computer, one entry per file, by title. */
  function listDriveOnlyBackups(): Promise<DriveOnlyBackup[]> {
    return sync.exclusive(async () => {
      const listed = await listFolder();
      const localIds = await localNotebookIds();
      const aliasTargets = new Set(Object.values(readDriveMaps().alias));
      const collator = new Intl.Collator();
      return listed
        .filter((f) => nbIdOf(f) !== '' && !localIds.has(nbIdOf(f)) && !aliasTargets.has(nbIdOf(f)))
        .map((f) => ({ fileId: f.id, nbId: nbIdOf(f), title: listedTitle(f), stamp: stampOf(f) }))
        .sort((a, b) => collator.compare(a.title, b.title));
    });
  }

  /** Brings chosen Drive copies back, asking on a taken title; gives what was added and skipped. */
  function restoreDriveBackups(list: readonly DriveOnlyBackup[], onProgress: DriveProgress = () => {}): Promise<DriveRestoreResult> {
    return sync.exclusive(async () => {
      const maps = readDriveMaps();
      const store = sync.storerFor(maps);
      const memo = newClashMemo();
      const result = { added: 0, skipped: 0 };
      const n = list.length;
      for (let k = 0; k < n; k++) {
        const entry = list[k];
        onProgress(k, n);
        const copy = fileFromBytes(await client.downloadDriveFile(entry.fileId), `${entry.title}.diary`);
        const skipped: { existingId?: string; identical?: boolean } = {};
        const restored = await restoreBackup(copy, {
          preserveId: true,
          skipped,
          clash: (info) => askClash({ ...info, remaining: n - k - 1 }, memo),
        });
        if (restored) {
          maps.files[restored.id] = entry.fileId;
          maps.files[entry.nbId] = entry.fileId;
          // The list may be older than the file: what came in is what counts.
          maps.seen[entry.nbId] = takenStamp(entry.stamp, parseJson(await readBackupText(copy)));
          delete maps.skipped[entry.nbId];
          delete maps.needsDecision[entry.nbId];
          result.added++;
        } else {
          const existing = skipped.existingId;
          if (skipped.identical && existing && !(existing in maps.files) && !(existing in maps.alias)) {
            maps.alias[existing] = entry.nbId;
          }
          result.skipped++;
        }
        store();
      }
      onProgress(n, n);
      store();
      return result;
    });
  }

  /** Groups of Drive files with the same pages, newest copy first; files that are not backups are passed over. */
  function findDriveDuplicates(onProgress: DriveProgress = () => {}): Promise<DriveDuplicateGroup[]> {
    return sync.exclusive(async () => {
      const listed = await listFolder();
      const localIds = await localNotebookIds();
      const groups = new Map<string, DriveDuplicateCopy[]>();
      const n = listed.length;
      for (let k = 0; k < n; k++) {
        const file = listed[k];
        onProgress(k, n);
        const seen = await inspectBackupBlob(new Blob([(await client.downloadDriveFile(file.id)) as Uint8Array<ArrayBuffer>]));
        if (!seen) continue;
        const nbId = nbIdOf(file);
        const copy = {
          fileId: file.id,
          nbId,
          title: file.appProperties?.title || seen.title,
          stamp: stampOf(file),
          onThisComputer: nbId !== '' && localIds.has(nbId),
        };
        groups.set(seen.fingerprint, [...(groups.get(seen.fingerprint) ?? []), copy]);
      }
      onProgress(n, n);
      return [...groups.values()]
        .filter((copies) => copies.length >= 2)
        .map((copies) => ({ copies: copies.sort((a, b) => b.stamp - a.stamp) }));
    });
  }

  /** Moves the files to Drive's Trash, in order; gives how many. */
  function trashDriveFiles(fileIds: readonly string[]): Promise<number> {
    return sync.exclusive(async () => {
      const maps = readDriveMaps();
      const store = sync.storerFor(maps);
      let count = 0;
      for (const fileId of fileIds) {
        await client.trashDriveFile(fileId);
        count++;
        // The map forgets a trashed file at once, even if a later one fails.
        for (const [id, mapped] of Object.entries(maps.files)) if (mapped === fileId) delete maps.files[id];
        store();
      }
      return count;
    });
  }

  return { listDriveOnlyBackups, restoreDriveBackups, findDriveDuplicates, trashDriveFiles };
}
