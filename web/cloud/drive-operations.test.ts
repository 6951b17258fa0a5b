// The batch operations against the stand-in Drive server.
import 'fake-indexeddb/auto';
import '../files/test-support/dom-window';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { DriveStandIn } from '../../tests/standins/drive-standin';
import { db } from '../data/db';
import { clearDatabase, seedNotebook } from '../data/test-support/fixtures';
import { setClashPrompt } from '../files/clash';
import { readDriveMaps } from './drive-maps';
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
});
afterEach(async () => {
  setClashPrompt(null);
  await clearDatabase();
});

describe('listDriveOnlyBackups', () => {
  it('lists one entry per file not on this computer, titled by property or name, sorted', async () => {
    const { nb } = await seedNotebook({ title: 'Here' });
    putBackup(drive, { title: 'Here' }, { nbId: nb.id, stamp: '1', title: 'Here' });
    putBackup(drive, { title: 'Alias' }, { nbId: 'nb-alias-0001', stamp: '1', title: 'Alias' });
    storage.setItem('qv:drive:alias', JSON.stringify({ [nb.id]: 'nb-alias-0001' }));
    putBackup(drive, { title: 'x' }, {}, [], 'No id.diary');
    const a = putBackup(drive, { title: 'Éclair' }, { nbId: 'nb-gone-0001', stamp: '7', title: 'Éclair' });
    const b = putBackup(drive, { title: 'Éclair' }, { nbId: 'nb-gone-0001', stamp: '8', title: 'Éclair' });
    const c = putBackup(drive, { title: 'x' }, { nbId: 'nb-gone-0002' }, [], 'Beta.DIARY');
    const pc = computer(drive);
    const list = await pc.listDriveOnlyBackups();
    expect(list.map((e) => [e.title, e.fileId, e.stamp])).toEqual([
      ['Beta', c, 0],
      ['Éclair', a, 7],
      ['Éclair', b, 8],
    ]);
  });
});

describe('restoreDriveBackups', () => {
  it('brings copies back with their ids, and an identical skipped copy makes an alias, not a skip entry', async () => {
    const { nb } = await seedNotebook({ title: 'Diary' }, 1, { title: 'same' });
    putBackup(drive, { id: 'nb-same-0001', title: 'Diary' }, { nbId: 'nb-same-0001', stamp: '3' }, [{ title: 'same' }]);
    const free = putBackup(drive, { id: 'nb-free-0001', title: 'Free' }, { nbId: 'nb-free-0001', stamp: '4' });
    storage.setItem('qv:drive:skipped', JSON.stringify({ 'nb-free-0001': 4 }));
    storage.setItem('qv:drive:needsDecision', JSON.stringify({ 'nb-free-0001': 'Free' }));
    const asked: number[] = [];
    setClashPrompt(async (info) => (asked.push(info.remaining ?? -1), { choice: 'skip', all: false }));
    const pc = computer(drive);
    const progress: [number, number][] = [];
    const list = await pc.listDriveOnlyBackups();
    expect(await pc.restoreDriveBackups(list, (d, t) => progress.push([d, t]))).toEqual({ added: 1, skipped: 1 });
    expect(asked).toEqual([1]);
    expect(progress).toEqual([
      [0, 2],
      [1, 2],
      [2, 2],
    ]);
    expect(await db.notebooks.get('nb-free-0001')).toMatchObject({ title: 'Free' });
    expect(readDriveMaps()).toEqual({
      files: { 'nb-free-0001': free },
      seen: { 'nb-free-0001': 4 },
      alias: { [nb.id]: 'nb-same-0001' },
      skipped: {},
      needsDecision: {},
      uploaded: {},
    });
    // Neither copy is offered again.
    expect(await pc.listDriveOnlyBackups()).toEqual([]);
  });

  it('keeps what it restored before a failure, mapped, so no pass brings it in again', async () => {
    putBackup(drive, { id: 'x', title: 'A' }, { nbId: 'x', stamp: '1', title: 'A' });
    const bad = drive.put({
      name: 'B.diary',
      mimeType: 'application/json',
      parents: [folderOf(drive)],
      appProperties: { nbId: 'nb-bad-00001', stamp: '1', title: 'B' },
      content: Buffer.from('not a backup'),
    });
    const pc = computer(drive);
    await expect(pc.restoreDriveBackups(await pc.listDriveOnlyBackups())).rejects.toThrow('not a Vellora backup');
    expect(await db.notebooks.count()).toBe(1);
    drive.files.delete(bad);
    expect(await pc.syncDrive()).toMatchObject({ downloaded: 0 });
    expect(await db.notebooks.count()).toBe(1);
  });
});

describe('findDriveDuplicates and trashDriveFiles', () => {
  it('groups files by pages, newest first, passing over files that are not backups', async () => {
    const { nb } = await seedNotebook({ title: 'Diary' });
    const pages = [{ title: 'p', contentHTML: '<p>x</p>' }];
    const old = putBackup(drive, { title: 'Diary' }, { nbId: nb.id, stamp: '1', title: 'Diary' }, pages);
    const newer = putBackup(drive, { title: 'Diary (1)' }, { nbId: 'nb-gone-0001', stamp: '9' }, pages);
    const noId = putBackup(drive, { title: 'Copy' }, {}, pages, 'Copy.diary');
    putBackup(drive, { title: 'Other' }, { nbId: 'nb-gone-0002', stamp: '5' }, [{ title: 'q' }]);
    drive.put({ name: 'junk.diary', mimeType: 'text/plain', parents: [folderOf(drive)], content: Buffer.from('junk') });
    const pc = computer(drive);
    const progress: number[] = [];
    const groups = await pc.findDriveDuplicates((d) => progress.push(d));
    expect(progress).toEqual([0, 1, 2, 3, 4, 5]);
    expect(groups).toEqual([
      {
        copies: [
          { fileId: newer, nbId: 'nb-gone-0001', title: 'Diary (1)', stamp: 9, onThisComputer: false },
          { fileId: old, nbId: nb.id, title: 'Diary', stamp: 1, onThisComputer: true },
          { fileId: noId, nbId: '', title: 'Copy', stamp: 0, onThisComputer: false },
        ],
      },
    ]);

    storage.setItem('qv:drive:files', JSON.stringify({ [nb.id]: old, other: 'kept' }));
    expect(await pc.trashDriveFiles([old, noId])).toBe(2);
    expect(readDriveMaps().files).toEqual({ other: 'kept' });
    expect(driveContents(drive)).toHaveLength(3);
    // The next pass finds no file for the notebook and uploads it anew.
    await pc.syncDrive();
    expect(driveContents(drive).filter((f) => f.nbId === nb.id)).toHaveLength(1);
    expect(drive.files.get(old)?.trashed).toBe(true);
  });
});
