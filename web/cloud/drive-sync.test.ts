// The engine against the stand-in Drive server over real sockets, with the
// notebook store on the IndexedDB stand-in.
import 'fake-indexeddb/auto';
import '../files/test-support/dom-window';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { DriveStandIn } from '../../tests/standins/drive-standin';
import { db } from '../data/db';
import { deleteNotebookForever, latestChangeOf } from '../data/store';
import { clearDatabase, seedNotebook } from '../data/test-support/fixtures';
import { BACKUP_DAMAGED, backupDocument, buildBackup, UNSUPPORTED_VERSION, type BackupFile } from '../files/backup-format';
import { setClashPrompt } from '../files/clash';
import { restoreBackup } from '../files/restore-backup';
import { storeRichNotebook } from '../files/test-support/backup-fixtures';
import type { DriveClient } from './drive-client';
import { DriveCopiesLeftOutError, DriveStorageFullError, FILE_TOO_LARGE, NO_ANSWER_IN_TIME, NOT_CONNECTED } from './drive-errors';
import { driveStorageFull, readPendingRemovals, setDriveDeleteRemote } from './drive-flags';
import { readDriveMaps, readDriveState } from './drive-maps';
import { computer, driveContents, folderOf, freshStorage, putBackup, startStandIn } from './test-support/sync-harness';

let drive: DriveStandIn;
let storage: Storage;
beforeAll(async () => {
  drive = await startStandIn();
});
afterAll(() => drive.close());
beforeEach(() => {
  storage = freshStorage();
  drive.files.clear();
  drive.requests.length = 0;
  drive.storageFull = false;
});
afterEach(async () => {
  setClashPrompt(null);
  await clearDatabase();
});

const titles = async () => (await db.notebooks.toArray()).map((n) => n.title).sort();
const map = (name: string) => JSON.parse(storage.getItem(`qv:drive:${name}`) ?? '{}');
const setMap = (name: string, value: unknown) => storage.setItem(`qv:drive:${name}`, JSON.stringify(value));
const PNG_URL = 'data:image/png;base64,iVBORw0KGgo=';
const writes = () => drive.requests.filter((r) => !r.startsWith('GET'));

/** A gate a wrapped client call waits at until it is opened. */
function gate() {
  let open!: () => void;
  const opened = new Promise<void>((r) => (open = r));
  return { open, opened };
}

describe('a pass on a new computer', () => {
  it('restores free titles with their ids and leaves a taken title for a decision until asked', async () => {
    putBackup(drive, { id: 'nb-drive-0001', title: 'Diary' }, { nbId: 'nb-drive-0001', stamp: '1000', title: 'Diary' }, [{ title: 'd' }]);
    putBackup(drive, { id: 'nb-drive-0002', title: 'Work' }, { nbId: 'nb-drive-0002', stamp: '1000', title: 'Work' }, [{ title: 'w' }]);
    await seedNotebook({ title: 'Work' }, 1);
    const pc = computer(drive);

    const first = await pc.syncDrive();
    expect(first).toEqual({ uploaded: 2, downloaded: 1, renamed: 0, skipped: 0, needsDecision: 1, keptInDrive: 0 });
    expect(await db.notebooks.get('nb-drive-0001')).toMatchObject({ title: 'Diary' });
    expect(map('needsDecision')).toEqual({ 'nb-drive-0002': 'Work' });
    // The restored notebook went back into its own file: three files, not four.
    expect(
      driveContents(drive)
        .map((f) => f.title)
        .sort(),
    ).toEqual(['Diary', 'Work', 'Work']);

    expect(await pc.syncDrive()).toMatchObject({ downloaded: 0, uploaded: 0, needsDecision: 1 });

    const asked: unknown[] = [];
    setClashPrompt(async (info) => (asked.push(info), { choice: 'add', all: false }));
    expect(await pc.syncDrive({ interactive: true })).toMatchObject({ downloaded: 1, renamed: 1, needsDecision: 0 });
    expect(asked).toEqual([expect.objectContaining({ title: 'Work', numbered: 'Work (1)', identical: false, remaining: 0 })]);
    expect(await titles()).toEqual(['Diary', 'Work', 'Work (1)']);
    expect(map('needsDecision')).toEqual({});
  });

  it('reports progress only while bringing notebooks in, (0, 0) alone when there is none', async () => {
    const pc = computer(drive);
    const seen: [number, number][] = [];
    await pc.syncDrive({ onProgress: (d, t) => seen.push([d, t]) });
    expect(seen).toEqual([[0, 0]]);
    putBackup(drive, { id: 'nb-drive-0001', title: 'A' }, { nbId: 'nb-drive-0001', stamp: '1' });
    putBackup(drive, { id: 'nb-drive-0002', title: 'B' }, { nbId: 'nb-drive-0002', stamp: '1' });
    seen.length = 0;
    await pc.syncDrive({ onProgress: (d, t) => seen.push([d, t]) });
    expect(seen).toEqual([
      [0, 2],
      [1, 2],
      [2, 2],
    ]);
  });

  it('makes an alias of a skipped identical copy and saves the notebook into its file from then on', async () => {
    const { nb } = await seedNotebook({ title: 'Diary' }, 1, { title: 'same' });
    putBackup(drive, { id: 'nb-other-0001', title: 'Diary' }, { nbId: 'nb-other-0001', stamp: '1' }, [{ title: 'same' }]);
    setClashPrompt(async () => ({ choice: 'skip', all: false }));
    const pc = computer(drive);
    expect(await pc.syncDrive({ interactive: true })).toMatchObject({ skipped: 1, uploaded: 1, downloaded: 0 });
    expect(map('alias')).toEqual({ [nb.id]: 'nb-other-0001' });
    expect(map('skipped')).toEqual({});
    expect(driveContents(drive)).toEqual([{ nbId: 'nb-other-0001', title: 'Diary', stamp: String(nb.updatedAt) }]);
  });
});

describe('step by step, a notebook against its Drive copy', () => {
  const L = 5_000;
  it.each([
    ['no Drive copy', null, undefined, false, 0, 1],
    ['equal stamps', L, undefined, false, 0, 0],
    ['newer in Drive, never seen or mapped', L + 1, undefined, false, 1, 0],
    ['newer in Drive, mapped but not seen', L + 1, undefined, true, 0, 0],
    ['newer in Drive than last seen', L + 2, L + 1, false, 1, 0],
    ['newer in Drive, already seen', L + 2, L + 2, false, 0, 0],
    ['changed on both sides', L - 1, L - 2, false, 1, 1],
    ['newer here, Drive never seen', L - 1, undefined, false, 0, 1],
    ['newer here, Drive copy as last seen', L - 1, L - 1, false, 0, 1],
    // Another computer put the notebook back up with a later stamp, unchanged.
    ['newer in Drive than last seen, same pages', L + 2, L + 1, false, 0, 0, 'here'],
    ['changed on both sides, same pages in Drive', L - 1, L - 2, false, 0, 1, 'here'],
  ])('%s', async (_name, driveStamp, seen, mapped, downloaded, uploaded, drivePage = 'there') => {
    const { nb } = await seedNotebook({ title: 'Diary', updatedAt: L }, 1, { title: 'here', updatedAt: L });
    if (driveStamp !== null) {
      const own = await backupDocument(nb.id);
      const pages = drivePage === 'here' ? own.pages : [{ title: drivePage }];
      const fileId = putBackup(drive, { ...own.notebook, updatedAt: driveStamp }, { nbId: nb.id, stamp: String(driveStamp) }, pages);
      if (mapped) setMap('files', { [nb.id]: fileId });
    }
    if (seen !== undefined) setMap('seen', { [nb.id]: seen });
    const before = await db.notebooks.get(nb.id);

    const counters = await computer(drive).syncDrive();
    expect(counters).toMatchObject({ downloaded, uploaded, renamed: downloaded });
    // The local notebook is never changed; a Drive version comes in beside it.
    expect(await db.notebooks.get(nb.id)).toEqual(before);
    expect(await titles()).toEqual(downloaded ? ['Diary', 'Diary (1)'] : ['Diary']);
    expect(map('seen')[nb.id]).toBe(uploaded ? L : driveStamp);
    expect(driveContents(drive)).toHaveLength(1);
  });

  it('corrects only the name when the title changed, and uploads a copy without a stamp over', async () => {
    const { nb } = await seedNotebook({ title: 'Renamed', updatedAt: 10 });
    putBackup(drive, { id: nb.id, title: 'Old' }, { nbId: nb.id, stamp: '10' }, [], 'Old.diary');
    const pc = computer(drive);
    drive.requests.length = 0;
    expect(await pc.syncDrive()).toMatchObject({ uploaded: 0, downloaded: 0 });
    expect(writes()).toEqual([expect.stringMatching(/^PATCH \/drive\/v3\/files\/[^?]+\?fields=id$/)]);
    expect([...drive.files.values()].find((f) => f.appProperties?.nbId === nb.id)?.name).toBe('Renamed.diary');

    const file = [...drive.files.values()].find((f) => f.appProperties?.nbId === nb.id)!;
    delete file.appProperties!.stamp;
    expect(await pc.syncDrive()).toMatchObject({ uploaded: 1 });
  });

  it('passes over a notebook in the Trash: no upload, and its copy stays in Drive unrestored', async () => {
    const { nb } = await seedNotebook({ title: 'Binned', deletedAt: 1 });
    putBackup(drive, { id: nb.id, title: 'Binned' }, { nbId: nb.id, stamp: '99' });
    expect(await computer(drive).syncDrive()).toMatchObject({ uploaded: 0, downloaded: 0, keptInDrive: 0 });
    expect(driveContents(drive)).toHaveLength(1);
    expect(await db.notebooks.count()).toBe(1);
  });
});

describe('a newer Drive copy of a notebook this computer holds', () => {
  /** The rich notebook's file as another computer uploads it after restoring it. */
  async function restoredElsewhere(): Promise<BackupFile> {
    const { notebook } = await storeRichNotebook();
    const original = await buildBackup(notebook.id);
    await clearDatabase();
    await restoreBackup(original, { preserveId: true });
    const copy = await backupDocument(notebook.id);
    await clearDatabase();
    await storeRichNotebook();
    return copy;
  }

  it.each<[string, (copy: BackupFile) => void, number]>([
    ['the same notebook, restored there and put back up', () => {}, 0],
    ['a page saved again unchanged', (c) => void (c.pages[1].updatedAt += 60_000), 0],
    ['ink drawn on a page', (c) => void (c.pages[0].ink = PNG_URL), 1],
    ['a picture moved', (c) => void (c.pages[1].images[0].x += 10), 1],
    ['a shape resized', (c) => void (c.pages[1].shapes[0].width += 10), 1],
    ['the notebook retitled', (c) => void (c.notebook.title = 'Åre'), 1],
    ['another theme', (c) => void (c.notebook.theme = 'classic'), 1],
  ])('%s', async (_name, change, downloaded) => {
    const copy = await restoredElsewhere();
    change(copy);
    const id = copy.notebook.id;
    // This computer uploaded its version last; the other one's restore stamped its copy later.
    const latest = await latestChangeOf(id, (await db.notebooks.get(id))!.updatedAt);
    const stamp = copy.notebook.updatedAt;
    expect(stamp).toBeGreaterThan(latest);
    putBackup(drive, copy.notebook as unknown as Record<string, unknown>, { nbId: id, stamp: String(stamp) }, copy.pages);
    setMap('seen', { [id]: latest });
    const before = await backupDocument(id);

    expect(await computer(drive).syncDrive()).toMatchObject({ downloaded, uploaded: 0 });
    expect(await db.notebooks.count()).toBe(1 + downloaded);
    expect(await backupDocument(id)).toEqual(before);
    expect(map('seen')[id]).toBe(stamp);
  });
});

describe('a notebook deleted forever', () => {
  /** A synced notebook with an alias file and a second file of its own id, then deleted forever. */
  async function deletedWithThreeCopies(policy: boolean) {
    setDriveDeleteRemote(policy);
    const { nb } = await seedNotebook({ title: 'Gone', updatedAt: 10 });
    const pc = computer(drive);
    await pc.syncDrive();
    putBackup(drive, { id: nb.id, title: 'Gone' }, { nbId: nb.id, stamp: '5' });
    putBackup(drive, { id: 'nb-alias-0001', title: 'Gone' }, { nbId: 'nb-alias-0001', stamp: '5' });
    setMap('alias', { [nb.id]: 'nb-alias-0001' });
    await deleteNotebookForever(nb.id);
    return { nb, pc };
  }

  it('keeps its copies in Drive with the policy off and never brings it back', async () => {
    const { pc } = await deletedWithThreeCopies(false);
    for (let i = 0; i < 2; i++) expect(await pc.syncDrive()).toMatchObject({ keptInDrive: 1, downloaded: 0 });
    expect(driveContents(drive)).toHaveLength(3);
    expect(await db.notebooks.count()).toBe(0);
  });

  it('trashes every Drive file of the notebook, its alias and duplicates included, with the policy on', async () => {
    const { nb, pc } = await deletedWithThreeCopies(true);
    expect(readPendingRemovals()).toEqual([nb.id]);
    expect(await pc.syncDrive()).toMatchObject({ keptInDrive: 0, downloaded: 0 });
    expect(driveContents(drive)).toEqual([]);
    expect(readPendingRemovals()).toEqual([]);
    expect(readDriveMaps()).toMatchObject({ files: {}, seen: {}, alias: {} });
    // On another computer nothing comes back.
    await clearDatabase();
    freshStorage();
    expect(await computer(drive).syncDrive()).toMatchObject({ downloaded: 0 });
  });

  it('keeps the id queued when a trash fails, and goes on with the pass', async () => {
    const { nb } = await deletedWithThreeCopies(true);
    const failing = computer(drive, (c) => ({ ...c, trashDriveFile: async () => Promise.reject(new Error('Google Drive error (500).')) }));
    const { nb: other } = await seedNotebook({ title: 'Other' });
    expect(await failing.syncDrive()).toMatchObject({ uploaded: 1 });
    expect(readPendingRemovals()).toEqual([nb.id]);
    expect(driveContents(drive).map((f) => f.title)).toContain(other.title);
  });

  it('leaves the queue without a request when the notebook never had a Drive file', async () => {
    setDriveDeleteRemote(true);
    const { nb } = await seedNotebook({ title: 'Local only' });
    await deleteNotebookForever(nb.id);
    const pc = computer(drive);
    await pc.syncDrive();
    expect(readPendingRemovals()).toEqual([]);
    expect(writes().filter((r) => r.startsWith('PATCH'))).toEqual([]);
  });
});

describe('a pass that fails halfway', () => {
  it.each([
    [
      'a Drive-only copy restored under a fresh id',
      async () => {
        putBackup(drive, { id: 'short', title: 'Diary' }, { nbId: 'short', stamp: '1' });
      },
    ],
    [
      'a newer Drive copy taken in beside a local notebook',
      async () => {
        const { nb } = await seedNotebook({ title: 'Diary', updatedAt: 10 });
        putBackup(drive, { id: nb.id, title: 'Diary' }, { nbId: nb.id, stamp: '20' }, [{ title: 'there' }]);
      },
    ],
  ])('does not bring in %s again at the next pass', async (_name, arrange) => {
    await arrange();
    await seedNotebook({ id: 'zz-new-notebook', title: 'Zeta' });
    const pc = computer(drive);
    storage.setItem('qv:drive:state', JSON.stringify({ lastSync: 123, folderId: folderOf(drive) }));
    drive.storageFull = true;
    await expect(pc.syncDrive()).rejects.toBeInstanceOf(DriveStorageFullError);
    expect(driveStorageFull()).toBe(true);
    expect(readDriveState()).toEqual({ lastSync: 123, folderId: folderOf(drive) });
    const after = await titles();
    expect(after.filter((t) => t.startsWith('Diary'))).toHaveLength(after.includes('Diary (1)') ? 2 : 1);

    drive.storageFull = false;
    // Even a user who would add every clashing copy is asked nothing.
    const asked: unknown[] = [];
    setClashPrompt(async (info) => (asked.push(info), { choice: 'add', all: true }));
    expect(await pc.syncDrive({ interactive: true })).toMatchObject({ downloaded: 0 });
    expect(asked).toEqual([]);
    expect(await titles()).toEqual(after);
    expect(driveStorageFull()).toBe(false);
    expect(readDriveState().lastSync).toBeGreaterThan(123);
  });
});

describe('a Drive copy of a version this computer uploaded itself', () => {
  it("takes its own upload for no other computer's change once the notebook changed again here", async () => {
    const { nb } = await seedNotebook({ title: 'Diary', updatedAt: 1000 }, 1, { title: 'first', updatedAt: 1000 });
    await computer(drive).syncDrive();
    await db.pages.where('notebookId').equals(nb.id).modify({ title: 'second', updatedAt: 2000 });
    // Drive stores the upload, but the answer is lost on the way back.
    const answerLost = computer(drive, (c) => ({
      ...c,
      uploadBackupToDrive: async (backup, metadata, fileId) => {
        await c.uploadBackupToDrive(backup, metadata, fileId);
        throw new Error(NO_ANSWER_IN_TIME);
      },
    }));
    await expect(answerLost.syncDrive()).rejects.toThrow(NO_ANSWER_IN_TIME);
    expect(driveContents(drive)).toEqual([{ nbId: nb.id, title: 'Diary', stamp: '2000' }]);

    await db.pages.where('notebookId').equals(nb.id).modify({ title: 'third', updatedAt: 3000 });
    expect(await computer(drive).syncDrive()).toMatchObject({ downloaded: 0, uploaded: 1 });
    expect(await titles()).toEqual(['Diary']);
    expect(driveContents(drive)).toEqual([{ nbId: nb.id, title: 'Diary', stamp: '3000' }]);
  });

  it('takes in no copy of its own upload that a new computer restored and put back up while the notebook changed here', async () => {
    const { nb } = await seedNotebook({ title: 'Diary', updatedAt: 1000 }, 1, { title: 'first', updatedAt: 1000 });
    await computer(drive).syncDrive();
    // The new computer's restore stamps the notebook with its own moment; nothing else differs.
    const file = [...drive.files.values()].find((f) => f.appProperties?.nbId === nb.id)!;
    const doc = JSON.parse(file.content.toString('utf8')) as BackupFile;
    file.content = Buffer.from(JSON.stringify({ ...doc, notebook: { ...doc.notebook, updatedAt: 5000 } }));
    file.appProperties = { ...file.appProperties, stamp: '5000' };
    await db.pages.where('notebookId').equals(nb.id).modify({ title: 'second', updatedAt: 6000 });

    expect(await computer(drive).syncDrive()).toMatchObject({ downloaded: 0, uploaded: 1 });
    expect(await titles()).toEqual(['Diary']);
  });

  it.each<[string, (doc: BackupFile) => BackupFile]>([
    ['a page retitled', (doc) => ({ ...doc, pages: [{ ...doc.pages[0], title: 'theirs' }] })],
    ['another theme', (doc) => ({ ...doc, notebook: { ...doc.notebook, theme: 'forest' } })],
  ])('still takes in its own upload with %s by another computer', async (_name, change) => {
    const { nb } = await seedNotebook({ title: 'Diary', updatedAt: 1000 }, 1, { title: 'first', updatedAt: 1000 });
    const pc = computer(drive);
    await pc.syncDrive();
    const file = [...drive.files.values()].find((f) => f.appProperties?.nbId === nb.id)!;
    file.content = Buffer.from(JSON.stringify(change(JSON.parse(file.content.toString('utf8')) as BackupFile)));
    file.appProperties = { ...file.appProperties, stamp: '1500' };
    await db.pages.where('notebookId').equals(nb.id).modify({ title: 'second', updatedAt: 2000 });

    expect(await pc.syncDrive()).toMatchObject({ downloaded: 1, uploaded: 1 });
    expect(await titles()).toEqual(['Diary', 'Diary (1)']);
  });
});

describe('a Drive copy this computer cannot restore', () => {
  /** Puts the file of `nbId` in Drive as `spoil` makes it. */
  function spoilDriveCopy(nbId: string, spoil: (doc: BackupFile) => unknown) {
    const file = [...drive.files.values()].find((f) => f.appProperties?.nbId === nbId)!;
    const good = file.content;
    file.content = Buffer.from(JSON.stringify(spoil(JSON.parse(good.toString('utf8')) as BackupFile)));
    return { file, mend: () => void (file.content = good) };
  }
  const tooLarge = (fileId: string) => (c: DriveClient) => ({
    ...c,
    downloadDriveFile: (id: string) => (id === fileId ? Promise.reject(new Error(FILE_TOO_LARGE)) : c.downloadDriveFile(id)),
  });

  it.each<[string, (doc: BackupFile) => unknown]>([
    ['one made by a later version', (doc) => ({ ...doc, version: 2 })],
    ['a damaged one', (doc) => ({ ...doc, pages: [null] })],
  ])('leaves %s out and still backs up the notebooks here', async (_name, spoil) => {
    const fileId = putBackup(drive, { id: 'nb-drive-0001', title: 'Elsewhere' }, { nbId: 'nb-drive-0001', stamp: '1' });
    const file = drive.files.get(fileId)!;
    file.content = Buffer.from(JSON.stringify(spoil(JSON.parse(file.content.toString('utf8')) as BackupFile)));
    const { nb } = await seedNotebook({ title: 'Here' }, 1);
    // Whether the pass then reports the copy it left out is not what this test is about.
    await computer(drive)
      .syncDrive()
      .catch(() => undefined);
    expect(driveContents(drive).map((f) => f.nbId)).toContain(nb.id);
  });

  it.each<[string, (doc: BackupFile) => unknown, boolean, string]>([
    ['made by a later version', (doc) => ({ ...doc, version: 2 }), false, UNSUPPORTED_VERSION],
    ['too large', (doc) => doc, true, FILE_TOO_LARGE],
  ])('names a Drive-only copy %s in the outcome and tries it again at the next pass', async (_name, spoil, large, reason) => {
    const fileId = putBackup(drive, { id: 'nb-drive-0001', title: 'Élsewhere' }, { nbId: 'nb-drive-0001', stamp: '1', title: 'Élsewhere' });
    const { mend } = spoilDriveCopy('nb-drive-0001', spoil);
    const { nb } = await seedNotebook({ title: 'Here' }, 1);
    storage.setItem('qv:drive:storageFull', 'true');
    const pc = computer(drive, large ? tooLarge(fileId) : undefined);

    const failed = pc.syncDrive({ interactive: true });
    await expect(failed).rejects.toBeInstanceOf(DriveCopiesLeftOutError);
    await expect(failed).rejects.toThrow(`Could not restore “Élsewhere” from Google Drive. ${reason} The next sync tries it again.`);
    expect(await titles()).toEqual(['Here']);
    expect(driveContents(drive).map((f) => f.nbId)).toEqual(['nb-drive-0001', nb.id]);
    expect(driveStorageFull()).toBe(false);
    expect(readDriveState().lastSync).toBeDefined();

    mend();
    expect(await computer(drive).syncDrive()).toMatchObject({ downloaded: 1 });
    expect(await titles()).toEqual(['Here', 'Élsewhere']);
  });

  it('uploads nothing over a newer copy of a notebook here that it cannot restore, and backs up the rest', async () => {
    const { nb } = await seedNotebook({ id: 'aa-notebook-0001', title: 'Diary', updatedAt: 1000 }, 1, { title: 'here', updatedAt: 1000 });
    const pc = computer(drive);
    await pc.syncDrive();
    const { file } = spoilDriveCopy(nb.id, (doc) => ({ ...doc, notebook: { ...doc.notebook, updatedAt: 2000 }, pages: [null] }));
    file.appProperties = { ...file.appProperties, stamp: '2000' };
    const spoiled = file.content;
    await db.pages.where('notebookId').equals(nb.id).modify({ title: 'edited', updatedAt: 3000 });
    const { nb: other } = await seedNotebook({ id: 'zz-notebook-0001', title: 'Work' }, 1);

    for (let i = 0; i < 2; i++)
      await expect(pc.syncDrive()).rejects.toThrow(`Could not restore “Diary” from Google Drive. ${BACKUP_DAMAGED}`);
    expect(file.content).toEqual(spoiled);
    expect(driveContents(drive).map((f) => f.nbId)).toEqual([nb.id, other.id]);
    expect(await titles()).toEqual(['Diary', 'Work']);
  });
});

describe('another computer replacing a Drive file while a pass runs', () => {
  /**
   * A client whose first listing is answered as Drive gave it, after which
   * another computer puts `pages` up into the file of `nbId` at `stamp`.
   */
  function replacedAfterListing(nbId: string, stamp: number, pages: unknown[]) {
    let done = false;
    return (c: DriveClient): DriveClient => ({
      ...c,
      listDriveFolder: async (folderId) => {
        const listed = await c.listDriveFolder(folderId);
        if (!done) {
          done = true;
          const file = [...drive.files.values()].find((f) => f.appProperties?.nbId === nbId && !f.trashed)!;
          const doc = JSON.parse(file.content.toString('utf8'));
          file.content = Buffer.from(JSON.stringify({ ...doc, notebook: { ...doc.notebook, updatedAt: stamp }, pages }));
          file.appProperties = { ...file.appProperties, stamp: String(stamp) };
        }
        return listed;
      },
    });
  }
  const drivePages = () =>
    [...drive.files.values()].filter((f) => f.content.length > 0).map((f) => JSON.parse(f.content.toString('utf8')).pages[0]?.title);
  const localPages = async () => (await db.pages.toArray()).map((p) => p.title).sort();

  it('takes in a copy replaced between the listing and the download once, and the next passes bring none', async () => {
    // This computer uploaded at 5000; another put it back up unchanged at 6000, then changed it at 7000.
    const { nb } = await seedNotebook({ title: 'Diary', updatedAt: 5000 }, 1, { title: 'here', updatedAt: 5000 });
    const own = await backupDocument(nb.id);
    putBackup(drive, { ...own.notebook, updatedAt: 6000 }, { nbId: nb.id, stamp: '6000' }, own.pages);
    setMap('seen', { [nb.id]: 5000 });

    const racing = computer(drive, replacedAfterListing(nb.id, 7000, [{ title: 'there', updatedAt: 7000 }]));
    expect(await racing.syncDrive()).toMatchObject({ downloaded: 1, uploaded: 0 });
    expect(await titles()).toEqual(['Diary', 'Diary (1)']);
    const pc = computer(drive);
    for (let i = 0; i < 2; i++) expect(await pc.syncDrive()).toMatchObject({ downloaded: 0 });
    expect(await titles()).toEqual(['Diary', 'Diary (1)']);
    expect(await localPages()).toEqual(['here', 'there']);
  });

  it('leaves the upload for the next pass when the file was replaced after the listing, losing neither version', async () => {
    const { nb } = await seedNotebook({ title: 'Diary', updatedAt: 5000 }, 1, { title: 'here', updatedAt: 5000 });
    const fileId = putBackup(drive, { id: nb.id, title: 'Diary', updatedAt: 4000 }, { nbId: nb.id, stamp: '4000' }, [{ title: 'old' }]);
    setMap('files', { [nb.id]: fileId });
    setMap('seen', { [nb.id]: 4000 });

    const racing = computer(drive, replacedAfterListing(nb.id, 4500, [{ title: 'theirs', updatedAt: 4500 }]));
    expect(await racing.syncDrive()).toMatchObject({ uploaded: 0, downloaded: 0 });
    expect(drivePages()).toContain('theirs');
    expect(await localPages()).toEqual(['here']);

    // The next pass takes their version in as the change it is, then puts this one up.
    expect(await computer(drive).syncDrive()).toMatchObject({ downloaded: 1, uploaded: 1 });
    expect(await localPages()).toEqual(['here', 'theirs']);
    expect(JSON.parse(drive.files.get(fileId)!.content.toString('utf8')).pages[0].title).toBe('here');
  });

  it.each<[string, (pc: ReturnType<typeof computer>) => Promise<unknown>]>([
    ['restored by a pass that failed after it', (pc) => expect(pc.syncDrive()).rejects.toThrow('Google Drive error (500).')],
    [
      'brought back from Drive',
      async (pc) => expect(await pc.restoreDriveBackups(await pc.listDriveOnlyBackups())).toEqual({ added: 1, skipped: 0 }),
    ],
  ])('remembers the version it took in of a Drive-only copy %s, so an edit here brings it in no second time', async (_name, bringIn) => {
    putBackup(drive, { id: 'nb-drive-0001', title: 'Trip', updatedAt: 1000 }, { nbId: 'nb-drive-0001', stamp: '1000' }, [
      { title: 'first' },
    ]);
    const failingUpload = (c: DriveClient): DriveClient => ({
      ...c,
      uploadBackupToDrive: () => Promise.reject(new Error('Google Drive error (500).')),
    });
    const racing = computer(drive, (c) =>
      failingUpload(replacedAfterListing('nb-drive-0001', 2000, [{ title: 'second', updatedAt: 2000 }])(c)),
    );
    await bringIn(racing);
    expect(await localPages()).toEqual(['second']);

    await db.pages.where('notebookId').equals('nb-drive-0001').modify({ contentHTML: '<p>edited here</p>', updatedAt: Date.now() });
    expect(await computer(drive).syncDrive()).toMatchObject({ downloaded: 0, uploaded: 1 });
    expect(await titles()).toEqual(['Trip']);
  });

  it('passes over a notebook deleted forever while the pass runs and backs up the rest', async () => {
    const ids = ['nb-del-0001', 'nb-del-0002', 'nb-del-0003'];
    for (const id of ids) await seedNotebook({ id, title: id }, 1);
    const deleting = computer(drive, (c) => ({
      ...c,
      uploadBackupToDrive: async (backup, metadata, fileId) => {
        if (metadata.appProperties.nbId === ids[0]) await deleteNotebookForever(ids[1]);
        return c.uploadBackupToDrive(backup, metadata, fileId);
      },
    }));
    expect(await deleting.syncDrive()).toMatchObject({ uploaded: 2 });
    expect(driveContents(drive).map((f) => f.nbId)).toEqual([ids[0], ids[2]]);
    expect(Object.keys(map('files')).sort()).toEqual([ids[0], ids[2]]);
  });
});

describe('one pass at a time, in a slot shared with the operations', () => {
  function gated() {
    const g = gate();
    let folders = 0;
    const pc = computer(drive, (c): DriveClient => ({
      ...c,
      ensureDriveFolder: async () => {
        folders++;
        await g.opened;
        return c.ensureDriveFolder();
      },
    }));
    return { pc, g, folders: () => folders };
  }

  it('gives a background call the running pass itself', async () => {
    const { pc, g, folders } = gated();
    const first = pc.syncDrive();
    const second = pc.syncDrive();
    g.open();
    expect(await second).toBe(await first);
    expect(folders()).toBe(1);
  });

  it('runs an interactive call after the running pass, even when that pass failed', async () => {
    const { pc, g, folders } = gated();
    drive.storageFull = true;
    await seedNotebook({ title: 'A' });
    const first = pc.syncDrive();
    const second = pc.syncDrive({ interactive: true });
    await Promise.resolve();
    expect(folders()).toBe(1);
    g.open();
    await expect(first).rejects.toBeInstanceOf(DriveStorageFullError);
    drive.storageFull = false;
    await expect(second).resolves.toMatchObject({ uploaded: 1 });
    expect(folders()).toBe(2);
  });

  it('makes an operation wait for a pass, and a pass for an operation', async () => {
    // What each side asked of Drive, in order: a side that did not wait
    // would ask while the other is still held at its gate.
    const log: string[] = [];
    const passGate = gate();
    let opGate = gate();
    const pc = computer(drive, (c): DriveClient => ({
      ...c,
      ensureDriveFolder: async () => {
        log.push('pass starts');
        await passGate.opened;
        return c.ensureDriveFolder();
      },
      uploadBackupToDrive: async (...args) => {
        const id = await c.uploadBackupToDrive(...args);
        log.push('pass uploaded');
        return id;
      },
      trashDriveFile: async (id) => {
        log.push('trash starts');
        await opGate.opened;
        await c.trashDriveFile(id);
        log.push('trashed');
      },
    }));
    const first = putBackup(drive, { id: 'nb-drive-0001', title: 'A' }, { nbId: 'nb-drive-0001', stamp: '1' });
    const pass = pc.syncDrive();
    const trash = pc.trashDriveFiles([first]);
    opGate.open();
    passGate.open();
    await pass;
    expect(await trash).toBe(1);
    expect(log).toEqual(['pass starts', 'pass uploaded', 'trash starts', 'trashed']);

    log.length = 0;
    opGate = gate();
    const second = putBackup(drive, { id: 'nb-drive-0002', title: 'B' }, { nbId: 'nb-drive-0002', stamp: '1' });
    const op = pc.trashDriveFiles([second]);
    const later = pc.syncDrive();
    opGate.open();
    await op;
    await later;
    expect(log.slice(0, 3)).toEqual(['trash starts', 'trashed', 'pass starts']);
  });

  it('stores nothing from a pass that outlived a disconnect', async () => {
    const { pc, g } = gated();
    await seedNotebook({ title: 'A' });
    const pass = pc.syncDrive();
    await pc.disconnectDrive();
    pc.secrets.set('google-drive-token', JSON.stringify({ access: 'standin-access-token', refresh: 'r', expires: 8e15 }));
    storage.setItem('qv:drive:connected', 'true');
    g.open();
    await expect(pass).rejects.toThrow(NOT_CONNECTED);
    expect([...Array(storage.length).keys()].map((i) => storage.key(i))).toEqual(['qv:drive:connected']);
  });
});
