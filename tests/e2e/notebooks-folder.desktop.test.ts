// What the Notebooks folder engine relies on from the real app: the folder
// chooser as it opens for the folder, and the folder commands answering
// exactly what the browser test's double answers (names, times, texts and
// error sentences), checked side by side on the same files.
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { answerFolderChooser, CALL_IN_PAGE, DesktopSession, ensureWindowManager, makeHome } from './desktop-harness';
import { fileManagerName } from '../../web/files/folder-summary';
import { runFolderCommand } from './support/folder-commands-double';

const home = makeHome();
let session: DesktopSession;
let wm: ReturnType<typeof ensureWindowManager> = null;

beforeAll(async () => {
  wm = ensureWindowManager();
  session = await DesktopSession.start(home.env);
}, 90_000);
afterAll(async () => {
  await session?.close();
  wm?.kill();
  home.remove();
});

type Answer = { ok: boolean; value: unknown };
const inApp = (name: string, args: unknown, headers: Record<string, string> = {}) =>
  args instanceof Uint8Array
    ? session.runAsync<Answer>(
        `${CALL_IN_PAGE}\nreturn call(args[0], new Uint8Array(args[1]), args[2], 'application/octet-stream');`,
        name,
        [...args],
        headers,
      )
    : session.runAsync<Answer>(`${CALL_IN_PAGE}\nreturn call(args[0], args[1]);`, name, args);
const inDouble = (name: string, args: Record<string, unknown> | Uint8Array, headers: Record<string, string> = {}): Promise<Answer> =>
  runFolderCommand(name, args, headers).then(
    (value) => ({ ok: true, value }),
    (value) => ({ ok: false, value }),
  );

it('chooses a folder through the real chooser', async () => {
  // xdotool types non-ASCII letters by remapping a key, which can swallow
  // the keys after it; the folder name the user types here is plain.
  const folder = join(home.dir, 'Notebooks (synced)');
  mkdirSync(folder);
  const picked = session.runAsync<Answer>(
    `${CALL_IN_PAGE}\nreturn call('dialog:open', { directory: true, multiple: false, title: 'Choose a folder for your notebooks' });`,
  );
  await answerFolderChooser('Choose a folder for your notebooks', folder);
  expect(await picked).toEqual({ ok: true, value: folder });
});

it('names the Linux file manager on the reveal button', async () => {
  expect(fileManagerName(await session.run<string>('return navigator.userAgent;'))).toBe('Files');
});

it('answers the folder commands as the double of the browser test does', async () => {
  const folder = join(home.dir, 'Notebooks – Zoë');
  mkdirSync(folder);
  const bytes = new TextEncoder().encode('\ufeff{"format":"quillet-backup"}');
  const path = join(folder, 'Trip (1).diary');
  const steps: [string, Record<string, unknown> | Uint8Array, Record<string, string>?][] = [
    ['write_file_at', bytes, { 'x-path': encodeURIComponent(path) }],
    ['list_diaries', { dir: folder }],
    ['read_diary', { dir: folder, name: 'Trip (1).diary' }],
    ['read_diary', { dir: folder, name: 'Gone.diary' }],
    ['read_diary', { dir: folder, name: '../x.diary' }],
    ['write_file_at', bytes, { 'x-path': encodeURIComponent(join(folder, 'no such folder', 'a.diary')) }],
    ['remove_diary', { dir: folder, name: 'Trip (1).diary' }],
    ['remove_diary', { dir: folder, name: 'Trip (1).diary' }],
    ['list_diaries', { dir: folder }],
    ['list_diaries', { dir: join(home.dir, 'unplugged') }],
    ['folder_bookmark_create', { path: folder }],
    ['folder_bookmark_open', { bookmark: 'abc' }],
  ];
  for (const [name, args, headers] of steps) {
    const app = await inApp(name, args, headers);
    if (name === 'write_file_at' && app.ok) {
      // The double writes the same file again, so the listing compares like with like.
      expect([...readFileSync(path)]).toEqual([...bytes]);
    }
    const double = await inDouble(name, args, headers);
    expect({ step: name, ...double }).toEqual({ step: name, ...app });
  }
  expect(readdirSync(folder)).toEqual([]);
});
