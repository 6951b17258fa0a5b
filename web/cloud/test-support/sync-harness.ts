// One computer's Drive backup against the stand-in Drive server over real
// sockets: a client with a stored token, the engine and its operations, and
// builders for the Drive files another computer would have left.
import { FOLDER_MIME, startDriveStandIn, type DriveStandIn } from '../../../tests/standins/drive-standin';
import { memoryStorage } from '../../data/test-support/fixtures';
import { backupOf } from '../../files/test-support/backup-fixtures';
import type { DriveClient } from '../drive-client';
import { DRIVE_FOLDER_NAME } from '../drive-settings';
import { createDriveOperations } from '../drive-operations';
import { createDriveSync } from '../drive-sync';
import { STANDIN_ACCESS, standInClient } from './standin-client';

export function startStandIn(): Promise<DriveStandIn> {
  return startDriveStandIn((t) => t === STANDIN_ACCESS);
}

export function computer(drive: DriveStandIn, wrap: (c: DriveClient) => DriveClient = (c) => c) {
  const made = standInClient(drive.apiBase, drive.uploadBase);
  const client = wrap(made.client);
  const secrets = made.secrets;
  const sync = createDriveSync(client);
  return { client, sync, secrets, ...sync, ...createDriveOperations(client, sync) };
}

/** A fresh local storage for the node environment, Drive marked connected. */
export function freshStorage(): Storage {
  const storage = memoryStorage();
  storage.setItem('qv:drive:connected', 'true');
  (globalThis as { localStorage?: Storage }).localStorage = storage;
  return storage;
}

/** The app's folder in the stand-in, made when missing. */
export function folderOf(drive: DriveStandIn): string {
  for (const f of drive.files.values()) if (f.name === DRIVE_FOLDER_NAME && f.mimeType === FOLDER_MIME && !f.trashed) return f.id;
  return drive.put({ name: DRIVE_FOLDER_NAME });
}

/** A backup file in the app's folder, as another computer would have uploaded it. */
export function putBackup(
  drive: DriveStandIn,
  notebook: Record<string, unknown>,
  props: Record<string, string>,
  pages: unknown[] = [],
  name = `${String(notebook.title ?? 'Notebook')}.diary`,
): string {
  return drive.put({
    name,
    mimeType: 'application/json',
    parents: [folderOf(drive)],
    appProperties: props,
    content: Buffer.from(JSON.stringify(backupOf(notebook, pages))),
  });
}

function backupTitle(content: Buffer): string {
  try {
    return String((JSON.parse(content.toString('utf8')) as { notebook: { title: unknown } }).notebook.title);
  } catch {
    return '';
  }
}

/** The untrashed files in the folder, as nbId → title of the backup inside. */
export function driveContents(drive: DriveStandIn): { nbId?: string; title: string; stamp?: string }[] {
  const folder = folderOf(drive);
  return [...drive.files.values()]
    .filter((f) => f.parents.includes(folder) && !f.trashed)
    .map((f) => ({
      nbId: f.appProperties?.nbId,
      title: backupTitle(f.content),
      stamp: f.appProperties?.stamp,
    }));
}
