import 'fake-indexeddb/auto';
import '../files/test-support/dom-window';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { db } from '../data/db';
import { clearDatabase, seedNotebook } from '../data/test-support/fixtures';
import { setClashPrompt, type ClashInfo } from '../files/clash';
import { backupServices } from '../files/file-services';
import { PICTURE_DAMAGED } from '../files/picture-data-url';
import { backupOf } from '../files/test-support/backup-fixtures';
import { provideServices, type BackupFile } from '../shell/services';
import { backUpNotebooks, restoreFromFiles } from './library-actions';

beforeAll(() => provideServices(backupServices));
afterEach(async () => {
  setClashPrompt(null);
  await clearDatabase();
});

const diary = (name: string, notebook: Record<string, unknown>, pages: unknown[] = []) =>
  new File([JSON.stringify(backupOf(notebook, pages))], name, { type: 'application/json' });
const titles = async () => (await db.notebooks.toArray()).map((n) => n.title).sort();

describe('restoreFromFiles', () => {
  it('tells the files apart: restored, skipped at the clash, not a backup, a damaged backup', async () => {
    await seedNotebook({ id: 'home-1', title: 'Home' });
    setClashPrompt(async () => ({ choice: 'skip', all: false }));
    const out = await restoreFromFiles([
      diary('trip.diary', { title: 'Trip' }),
      new File(['hello'], 'notes.txt'),
      diary('Home.DIARY', { title: 'Home' }),
      diary('broken.diary', { title: 'Broken' }, [{ images: [{ blob: 'data:image/png;base64,A' }] }]),
    ]);
    expect(out).toEqual({
      kind: 'error',
      text:
        'Restored 1: Trip. Skipped notes.txt because it is not a Vellora backup file. Please select .diary files.' +
        ` Could not restore broken.diary: ${PICTURE_DAMAGED} Skipped 1 that was already here: Home.`,
    });
    expect(await titles()).toEqual(['Home', 'Trip']);
  });

  it('opens the notebook of one good file', async () => {
    const out = await restoreFromFiles([diary('trip.diary', { title: 'Trip' })]);
    expect(out.kind).toBe('open');
    expect(out.kind === 'open' && (await db.notebooks.get(out.notebook.id))?.title).toBe('Trip');
  });

  it('asks once when "for the rest" is ticked, with the files still to come, and asks again in a new batch', async () => {
    await seedNotebook({ id: 'home-1', title: 'Home' });
    const asked: (number | undefined)[] = [];
    setClashPrompt(async (info: ClashInfo) => {
      asked.push(info.remaining);
      return { choice: 'add', all: true };
    });
    const three = () => ['1', '2', '3'].map((k) => diary(`home${k}.diary`, { title: 'Home' }));
    expect(await restoreFromFiles(three())).toEqual({
      kind: 'note',
      text: 'Restored 3 notebooks: Home (1), Home (2), Home (3).',
    });
    expect(asked).toEqual([2]);
    await restoreFromFiles(three());
    expect(asked).toEqual([2, 2]);
  });
});

describe('backUpNotebooks', () => {
  const saved: BackupFile[][] = [];
  const save = (answer: number | Error | string) =>
    vi.fn(async (files: BackupFile[]) => {
      saved.push(files);
      if (typeof answer === 'number') return answer;
      throw answer;
    });

  it('builds each backup in list order and names the files by title', async () => {
    await seedNotebook({ id: 'nb-1', title: 'a/b' });
    await seedNotebook({ id: 'nb-2', title: '' });
    provideServices({ saveBackupsToFolder: save(2) });
    expect(
      await backUpNotebooks([
        { id: 'nb-2', title: '' },
        { id: 'nb-1', title: 'a/b' },
      ]),
    ).toEqual({
      kind: 'note',
      text: 'Backed up 2 notebooks.',
    });
    const files = saved.at(-1)!;
    expect(files.map((f) => f.name)).toEqual(['Notebook.diary', 'a/b.diary']);
    expect(JSON.parse(await files[1].blob.text()).notebook.title).toBe('a/b');
  });

  it.each([
    ['one file written', 1, { kind: 'note', text: 'Backed up 1 notebook.' }],
    ['a cancelled folder choice', 0, null],
    ['an error', new Error('Disk full'), { kind: 'error', text: 'Disk full' }],
    ['a refusal text', 'No permission', { kind: 'error', text: 'Backup failed' }],
  ])('reports %s', async (_name, answer, message) => {
    await seedNotebook({ id: 'nb-1', title: 'One' });
    provideServices({ saveBackupsToFolder: save(answer) });
    expect(await backUpNotebooks([{ id: 'nb-1', title: 'One' }])).toEqual(message);
  });

  it('does nothing for an empty list', async () => {
    const spy = save(0);
    provideServices({ saveBackupsToFolder: spy });
    expect(await backUpNotebooks([])).toBeNull();
    expect(spy).not.toHaveBeenCalled();
  });
});
