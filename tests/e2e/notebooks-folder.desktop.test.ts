// The Notebooks folder in the real app, driven as a person does: the Menu's
// "Notebooks folder…", the GTK folder chooser, the shelf's Rename, and files
// checked on disk. A second home stands for a second computer sharing the
// folder. Also checks that the shipped folder commands answer exactly what
// the browser test's double answers, side by side on the same files.
import { spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, readdirSync, readFileSync, renameSync, statSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  CALL_IN_PAGE,
  DesktopSession,
  OPEN_DATABASE_IN_PAGE,
  ensureWindowManager,
  makeHome,
  pastPageTimers,
  seedDatabase,
  sleep,
} from './desktop-harness';
import { answerFolderChooser } from './gtk-chooser';
import { FOLDER_SYNC_DEBOUNCE_MS, FOLDER_SYNC_START_DELAY_MS } from '../../web/files/folder-schedule';
import { Person, SHOTS } from './desktop-person';
import { runFolderCommand } from './support/folder-commands-double';

const ENTER = '\uE007';

let wm: ReturnType<typeof ensureWindowManager> = null;
// Both computers share one folder, outside either home.
const shared = makeHome();
const folder = join(shared.dir, 'Notebooks (synced)');
beforeAll(() => {
  wm = ensureWindowManager();
  mkdirSync(SHOTS, { recursive: true });
  mkdirSync(folder);
});
afterAll(() => {
  wm?.kill();
  unlock();
  shared.remove();
});

const files = () => readdirSync(folder).sort();
const fileOf = (name: string) => JSON.parse(readFileSync(join(folder, name), 'utf8').replace(/^\ufeff/, ''));
const snapshot = () => new Map(files().map((n) => [n, [readFileSync(join(folder, n), 'utf8'), statSync(join(folder, n)).mtimeMs]]));

async function until<T>(what: string, probe: () => T | Promise<T>, ok: (v: T) => boolean, timeoutMs = 30_000): Promise<T> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await probe();
    if (ok(v)) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last ${JSON.stringify(v)}`);
    await sleep(150);
  }
}

// Root passes every permission check, so for root the folder is made
// immutable instead; where neither holds the write-failure step fails.
let lockedBy: 'chmod' | 'chattr' | null = null;
function lock(): boolean {
  chmodSync(folder, 0o555);
  lockedBy = 'chmod';
  if (canWrite()) {
    chmodSync(folder, 0o755);
    lockedBy = spawnSync('chattr', ['+i', folder]).status === 0 ? 'chattr' : null;
  }
  return lockedBy !== null && !canWrite();
}
function unlock() {
  if (lockedBy === 'chmod') chmodSync(folder, 0o755);
  if (lockedBy === 'chattr') spawnSync('chattr', ['-i', folder]);
  lockedBy = null;
}
function canWrite(): boolean {
  const probe = join(folder, '.probe');
  try {
    writeFileSync(probe, '');
    unlinkSync(probe);
    return true;
  } catch {
    return false;
  }
}

const notebook = (id: string, title: string) => ({
  id,
  title,
  owner: '',
  startDate: '2024-03-05',
  theme: 'classic',
  createdAt: 10,
  updatedAt: 10,
});
const page = (notebookId: string, n: number) => ({
  id: `${notebookId}-p${n}`,
  notebookId,
  pageNumber: n,
  title: '',
  date: '',
  contentHTML: `<p>${notebookId} page ${n}</p>`,
  images: [],
  shapes: [],
  ink: null,
  tags: [],
  bookmarked: false,
  createdAt: 10,
  updatedAt: 10,
});

/** One computer: the app in its own home, a person at it. */
class Computer {
  readonly home = makeHome();
  session!: DesktopSession;
  p!: Person;

  async start() {
    this.session = await DesktopSession.start(this.home.env);
    this.p = new Person(this.session);
    await this.session.waitFor(`!!document.querySelector('.home')`);
  }

  /**
   * Waits until the run after start has had its moment: with no folder
   * chosen yet it does nothing, where a folder chosen before it would make
   * it a second run beside the dialog's own.
   */
  pastStartRun() {
    return pastPageTimers(this.session, FOLDER_SYNC_START_DELAY_MS);
  }

  /** Waits until the run that the last database write scheduled has begun; a press of Save now then waits behind it. */
  pastScheduledRun() {
    return pastPageTimers(this.session, FOLDER_SYNC_DEBOUNCE_MS);
  }

  async close() {
    await this.session?.close();
    this.home.remove();
  }

  shelf() {
    return this.p.texts('.shelf .mini-cover-title');
  }

  async openFolderDialog() {
    await this.p.click(this.p.css('.menu-btn'));
    await this.p.click(this.p.xpath(`//button[@role="menuitem"][contains(normalize-space(), "Notebooks folder…")]`));
    await this.session.waitFor(`!!document.querySelector('.modal[aria-label="Notebooks folder"]')`);
  }

  async closeFolderDialog() {
    await this.p.click(this.p.button('Close', '//*[@aria-label="Notebooks folder"]'));
    await this.session.waitFor(`!document.querySelector('.modal[aria-label="Notebooks folder"]')`);
  }

  /** Presses a button of the dialog and answers the banner message it brings, as [kind, text]. */
  async press(label: string, afterPress: () => Promise<void> = async () => {}): Promise<[string, string]> {
    // A note may close on its own meanwhile; then there is nothing to dismiss.
    if ((await this.p.texts('.top-banner')).length) await this.p.click(this.p.css('.top-banner .banner-x')).catch(() => {});
    await this.session.waitFor(`!document.querySelector('.top-banner')`);
    await this.p.click(this.p.button(label, '//*[@aria-label="Notebooks folder"]'));
    await afterPress();
    return until(
      `the message of "${label}"`,
      () =>
        this.session.run<[string, string] | null>(
          `const b = document.querySelector('.top-banner'); return b && [b.classList[1], b.querySelector('span').textContent];`,
        ),
      (v) => v !== null,
    ) as Promise<[string, string]>;
  }

  dialogTexts() {
    return this.p.texts('.modal[aria-label="Notebooks folder"] .folder-path, .modal[aria-label="Notebooks folder"] [role="alert"]');
  }
}

/** Every record of one table of the app's database, mapped in the page by `pick` (a function's source). */
const stored = <T>(pc: Computer, table: string, pick: string) =>
  pc.session.runAsync<T[]>(
    `${OPEN_DATABASE_IN_PAGE}
     const all = await new Promise((ok) => { const q = db.transaction(args[0]).objectStore(args[0]).getAll(); q.onsuccess = () => ok(q.result); });
     db.close();
     return all.map(${pick});`,
    table,
  );
const notebookIds = async (pc: Computer) => (await stored<string>(pc, 'notebooks', '(n) => n.id')).sort();
const pagesOf = async (pc: Computer, id: string) =>
  (await stored<[string, number, string]>(pc, 'pages', '(pg) => [pg.notebookId, pg.pageNumber, pg.contentHTML]'))
    .filter(([nb]) => nb === id)
    .sort((a, b) => a[1] - b[1])
    .map(([, , html]) => html);

// A notebook that only a file brings in.
const FOREIGN_ID = '5f0c2a9e-8d1b-4c3e-9a7f-2b6d4e8c1a03';
const ATLAS_ID = '9a41c7d2-3e5b-4f60-8c1d-7b2e9f0a4d15';

/** Picks `dir` in the GTK folder chooser the app has opened, by typing its path. */
const pickInChooser = (dir: string) => answerFolderChooser('Choose a folder for your notebooks', dir);

describe('the first computer', () => {
  const pc = new Computer();
  beforeAll(async () => {
    await pc.start();
    await seedDatabase(
      pc.session,
      [notebook('trip-0001', 'Trip'), notebook('recipes-0001', 'Recipes')],
      [page('trip-0001', 1), page('trip-0001', 2), page('recipes-0001', 1)],
    );
    await pc.session.run('location.reload();');
    await until(
      'the seeded shelf',
      () => pc.shelf().catch(() => []),
      (t) => t.length === 2,
    );
    await pc.pastStartRun();
  });
  afterAll(() => pc.close());

  it('chooses a folder through the GTK chooser and writes one file per notebook', async () => {
    await pc.openFolderDialog();
    expect(await pc.dialogTexts()).toEqual(['No folder chosen yet.']);
    expect(await pc.press('Choose folder…', () => pickInChooser(folder))).toEqual(['note', '2 notebooks saved to the folder.']);
    expect(files()).toEqual(['Recipes.diary', 'Trip.diary']);
    expect(fileOf('Trip.diary').notebook).toMatchObject({ id: 'trip-0001', title: 'Trip' });
    expect(fileOf('Trip.diary').pages.map((pg: { contentHTML: string }) => pg.contentHTML)).toEqual([
      '<p>trip-0001 page 1</p>',
      '<p>trip-0001 page 2</p>',
    ]);
    expect(await pc.dialogTexts()).toEqual([folder]);
    expect(await pc.p.texts('.modal[aria-label="Notebooks folder"] .modal-actions button')).toEqual([
      'Close',
      'Show in Files',
      'Stop using this folder',
      'Save now',
      'Change folder…',
    ]);
    await pc.p.shot('notebooks-folder-dialog');
    await pc.closeFolderDialog();
  });

  it('renames the file of a renamed notebook on its own, a few seconds later', async () => {
    await pc.p.click(pc.p.xpath(`//div[contains(@class, "shelf-item")][.//*[@title="Open Trip"]]//button[normalize-space()="Rename"]`));
    await pc.p.type(pc.p.css('.rename-input'), 'Travel' + ENTER, true);
    await until('Travel.diary in place of Trip.diary', files, (f) => f.join() === 'Recipes.diary,Travel.diary');
    expect(fileOf('Travel.diary').notebook).toMatchObject({ id: 'trip-0001', title: 'Travel' });
  });

  it('writes a file deleted by hand again under the next name at the next run', async () => {
    const recipes = readFileSync(join(folder, 'Recipes.diary'));
    unlinkSync(join(folder, 'Travel.diary'));
    await pc.openFolderDialog();
    // The old name stays taken by what the app knows of the folder.
    expect(await pc.press('Save now')).toEqual(['note', '1 notebook saved to the folder.']);
    expect(files()).toEqual(['Recipes.diary', 'Travel (1).diary']);
    expect(fileOf('Travel (1).diary').notebook).toMatchObject({ id: 'trip-0001', title: 'Travel' });
    expect(readFileSync(join(folder, 'Recipes.diary'))).toEqual(recipes);
    await pc.closeFolderDialog();
  });

  it('adds a backup made elsewhere with its id, and reports a file that is not a backup once', async () => {
    // A real file of this app's, as another computer would have written it for a notebook this one lacks.
    const made = fileOf('Travel (1).diary');
    made.notebook = { ...made.notebook, id: FOREIGN_ID, title: 'Garden' };
    made.pages = made.pages.slice(0, 1).map((pg: Record<string, unknown>) => ({ ...pg, contentHTML: '<p>tomatoes</p>' }));
    const elsewhere = join(shared.dir, 'Garden.diary');
    writeFileSync(elsewhere, JSON.stringify(made));
    copyFileSync(elsewhere, join(folder, 'Garden.diary'));
    writeFileSync(join(folder, 'notes.diary'), 'eggs, flour, milk');
    await pc.openFolderDialog();
    expect(await pc.press('Save now')).toEqual([
      'note',
      '0 notebooks saved to the folder; 1 added from it (Garden); skipped notes.diary (not a Vellora backup file).',
    ]);
    await until(
      'Garden on the shelf',
      () => pc.shelf(),
      (t) => t.includes('Garden'),
    );
    expect(await pagesOf(pc, FOREIGN_ID)).toEqual(['<p>tomatoes</p>']);
    // Neither file is read again while it stays as it is, and the added notebook is not written back.
    const before = snapshot();
    expect(await pc.press('Save now')).toEqual(['note', '0 notebooks saved to the folder.']);
    expect(snapshot()).toEqual(before);
    await pc.closeFolderDialog();
  });

  it('reports a folder it cannot write to in the dialog until it takes writes, and loses nothing', async () => {
    const before = snapshot();
    expect(lock(), 'the folder could not be made unwritable (chmod, or chattr for root)').toBe(true);
    try {
      await pc.p.click(
        pc.p.xpath(`//div[contains(@class, "shelf-item")][.//*[@title="Open Recipes"]]//button[normalize-space()="Rename"]`),
      );
      await pc.p.type(pc.p.css('.rename-input'), 'Soups' + ENTER, true);
      await until(
        'the shelf after the rename',
        () => pc.shelf(),
        (t) => t.includes('Soups'),
      );
      await pc.pastScheduledRun();
      await pc.openFolderDialog();
      // Behind the run the rename scheduled, which failed the same way.
      expect(await pc.press('Save now')).toEqual([
        'note',
        '0 notebooks saved to the folder; could not save Soups (it will be tried again).',
      ]);
      const [shown, alert] = await pc.dialogTexts();
      expect(shown).toBe(folder);
      expect(alert).toMatch(
        /^Vellora could not save “Soups” to your Notebooks folder\. It may be full or read-only\. \(.+Soups\.diary.+\) Your notebooks in Vellora are not affected\.Choose the folder again…$/,
      );
      expect(snapshot()).toEqual(before);
    } finally {
      unlock();
    }
    expect(await pc.press('Save now')).toEqual(['note', '1 notebook saved to the folder.']);
    expect(await pc.dialogTexts()).toEqual([folder]);
    expect(files()).toEqual(['Garden.diary', 'Soups.diary', 'Travel (1).diary', 'notes.diary']);
    expect(fileOf('Soups.diary').pages[0].contentHTML).toBe('<p>recipes-0001 page 1</p>');
  });

  it('shows the problem in the dialog while the folder is gone, and loses nothing', async () => {
    const before = snapshot();
    const away = join(shared.dir, 'unplugged');
    renameSync(folder, away);
    try {
      const [kind] = await pc.press('Save now');
      expect(kind).toBe('error');
      const [shown, alert] = await pc.dialogTexts();
      expect(shown).toBe(folder);
      expect(alert).toMatch(
        /^Vellora could not reach your Notebooks folder\. It may have been moved, renamed or deleted, or the drive may not be connected\. \(.+\) Your notebooks in Vellora are not affected\.Choose the folder again…$/,
      );
      await pc.p.shot('notebooks-folder-problem-desktop');
    } finally {
      renameSync(away, folder);
    }
    expect(await pc.press('Save now')).toEqual(['note', '0 notebooks saved to the folder.']);
    expect(await pc.dialogTexts()).toEqual([folder]);
    expect(snapshot()).toEqual(before);
  });

  it('answers the folder commands as the double of the browser test does', async () => {
    const dir = join(pc.home.dir, 'Notebooks – Zoë');
    mkdirSync(dir);
    const bytes = new TextEncoder().encode('\ufeff{"format":"quillet-backup"}');
    const path = join(dir, 'Trip (1).diary');
    type Answer = { ok: boolean; value: unknown };
    const inApp = (name: string, args: Record<string, unknown> | Uint8Array, headers: Record<string, string> = {}) =>
      args instanceof Uint8Array
        ? pc.session.runAsync<Answer>(
            `${CALL_IN_PAGE}\nreturn call(args[0], new Uint8Array(args[1]), args[2], 'application/octet-stream');`,
            name,
            [...args],
            headers,
          )
        : pc.session.runAsync<Answer>(`${CALL_IN_PAGE}\nreturn call(args[0], args[1]);`, name, args);
    const inDouble = (name: string, args: Record<string, unknown> | Uint8Array, headers: Record<string, string> = {}) =>
      runFolderCommand(name, args, headers).then(
        (value): Answer => ({ ok: true, value }),
        (value): Answer => ({ ok: false, value }),
      );
    const steps: [string, Record<string, unknown> | Uint8Array, Record<string, string>?][] = [
      ['write_file_at', bytes, { 'x-path': encodeURIComponent(path) }],
      ['list_diaries', { dir }],
      ['read_diary', { dir, name: 'Trip (1).diary' }],
      ['read_diary', { dir, name: 'Gone.diary' }],
      ['read_diary', { dir, name: '../x.diary' }],
      ['write_file_at', bytes, { 'x-path': encodeURIComponent(join(dir, 'no such folder', 'a.diary')) }],
      ['remove_diary', { dir, name: 'Trip (1).diary' }],
      ['remove_diary', { dir, name: 'Trip (1).diary' }],
      ['list_diaries', { dir }],
      ['list_diaries', { dir: join(pc.home.dir, 'unplugged') }],
      ['folder_bookmark_create', { path: dir }],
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
    expect(readdirSync(dir)).toEqual([]);
  });
});

describe('a second computer pointed at the same folder', () => {
  const pc = new Computer();
  beforeAll(async () => {
    await pc.start();
    await pc.pastStartRun();
  });
  afterAll(() => pc.close());

  it('takes every notebook in, with its id, and overwrites nothing', async () => {
    const before = snapshot();
    expect(await pc.shelf()).toEqual([]);
    await pc.openFolderDialog();
    const [kind, text] = await pc.press('Choose folder…', () => pickInChooser(folder));
    expect(kind).toBe('note');
    const parts = /^0 notebooks saved to the folder; 3 added from it \((.*)\); (skipped .*)$/.exec(text);
    // Added in the folder's listing order, which the file system decides.
    expect(parts?.[1].split(', ').sort()).toEqual(['Garden', 'Soups', 'Travel']);
    expect(parts?.[2]).toBe('skipped notes.diary (not a Vellora backup file).');
    await pc.closeFolderDialog();
    expect((await pc.shelf()).sort()).toEqual(['Garden', 'Soups', 'Travel']);
    expect(await notebookIds(pc)).toEqual([FOREIGN_ID, 'recipes-0001', 'trip-0001']);
    expect(snapshot()).toEqual(before);
  });

  // A file larger than one part of the channel comes in, and goes out, in parts.
  it('takes in a notebook of over 20 MiB and writes it back whole under its new name', async () => {
    const big = `<p>${'Atlas of the world, Weltatlas – '.repeat(700_000)}</p>`;
    const made = fileOf('Garden.diary');
    made.notebook = { ...made.notebook, id: ATLAS_ID, title: 'Atlas' };
    made.pages = made.pages.map((pg: Record<string, unknown>) => ({ ...pg, contentHTML: big }));
    writeFileSync(join(folder, 'Atlas.diary'), JSON.stringify(made));
    expect(statSync(join(folder, 'Atlas.diary')).size).toBeGreaterThan(20 * 1024 * 1024);
    await pc.openFolderDialog();
    expect(await pc.press('Save now')).toEqual(['note', '0 notebooks saved to the folder; 1 added from it (Atlas).']);
    await pc.closeFolderDialog();
    const kept = await stored<[string, number, string]>(
      pc,
      'pages',
      '(pg) => [pg.notebookId, pg.contentHTML.length, pg.contentHTML.slice(-40)]',
    );
    expect(kept.filter(([nb]) => nb === ATLAS_ID).map(([, length, end]) => [length, end])).toEqual([[big.length, big.slice(-40)]]);
    await pc.p.click(pc.p.xpath(`//div[contains(@class, "shelf-item")][.//*[@title="Open Atlas"]]//button[normalize-space()="Rename"]`));
    await pc.p.type(pc.p.css('.rename-input'), 'Maps' + ENTER, true);
    await until('Maps.diary in place of Atlas.diary', files, (f) => f.includes('Maps.diary') && !f.includes('Atlas.diary'), 60_000);
    const written = fileOf('Maps.diary');
    expect(written.notebook).toMatchObject({ id: ATLAS_ID, title: 'Maps' });
    expect(written.pages.map((pg: { contentHTML: string }) => pg.contentHTML === big)).toEqual([true]);
  }, 180_000);
});
