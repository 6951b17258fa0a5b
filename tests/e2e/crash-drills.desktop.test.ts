// Faults a person meets sooner or later, in the real app: the app killed
// while typing, a disk that fills up while a backup or the Notebooks folder
// is written, and a notebook database made by the previous version opened
// by this one. The disk fills through a preloaded write shim
// (support/disk-full-shim.c), switched on and off by a file.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  DesktopSession,
  ensureWindowManager,
  makeHome,
  OPEN_DATABASE_IN_PAGE,
  pastPageTimers,
  seedDatabase,
  sleep,
  waitForWindow,
  waitUntil,
  x,
} from './desktop-harness';
import { answerFolderChooser } from './gtk-chooser';
import { Person, SHOTS } from './desktop-person';
import { FOLDER_SYNC_DEBOUNCE_MS, FOLDER_SYNC_START_DELAY_MS } from '../../web/files/folder-schedule';
import { DiskFull } from './support/disk-full';

const PROFILE_FIXTURE = resolve('tests/e2e/fixtures/previous-profile/profile.tar.gz');
const ENTER = '\uE007';

let wm: ReturnType<typeof ensureWindowManager> = null;
beforeAll(() => {
  wm = ensureWindowManager();
  mkdirSync(SHOTS, { recursive: true });
});
afterAll(() => wm?.kill());

/** One notebook of two pages, written straight into the app's database; the shelf is reloaded. */
async function seedNotebook(session: DesktopSession, title: string, firstPageHTML: string): Promise<void> {
  const page = (n: number, html: string) => ({
    id: `p${n}`,
    notebookId: 'nb',
    pageNumber: n,
    title: '',
    date: '',
    contentHTML: html,
    images: [],
    shapes: [],
    ink: null,
    tags: [],
    bookmarked: false,
    createdAt: 1,
    updatedAt: 1,
  });
  await seedDatabase(
    session,
    [{ id: 'nb', title, owner: '', startDate: '2026-12-01', theme: 'classic', createdAt: 1, updatedAt: 1 }],
    [page(1, firstPageHTML), page(2, '')],
  );
  await session.run('location.reload();');
  await session.waitFor(`document.querySelectorAll('.shelf .mini-cover-title').length === 1`);
}

/** The text of each stored page of the one notebook, by page number. */
const storedTexts = (session: DesktopSession) =>
  session.runAsync<string[]>(
    `${OPEN_DATABASE_IN_PAGE}
     const all = await new Promise((ok) => { const q = db.transaction('pages').objectStore('pages').getAll(); q.onsuccess = () => ok(q.result); });
     db.close();
     return all.sort((a, b) => a.pageNumber - b.pageNumber)
       .map((p) => new DOMParser().parseFromString(p.contentHTML || '', 'text/html').body.textContent);`,
  );

/** From the shelf into the book, on its first spread with both editors ready. */
async function openBook(session: DesktopSession, p: Person): Promise<void> {
  await p.click(p.css('.mini-cover:not(.new)'));
  await p.click(p.css('.cover-open'));
  await session.waitFor(
    `/^Page 1–2 \\//.test(document.querySelector('.page-info')?.textContent ?? '') &&
     document.querySelectorAll('.half .ProseMirror').length === 2 && document.querySelector('.save-state')?.textContent === 'Saved'`,
    30_000,
  );
}

async function press(session: DesktopSession, text: string): Promise<void> {
  const actions = [...text].flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  await session.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
}

/** The text of the next message in the top banner, without its close button. */
async function nextBanner(session: DesktopSession): Promise<string> {
  const read = () => session.run<string>(`return document.querySelector('.top-banner')?.firstChild?.textContent ?? '';`);
  await expect.poll(read, { timeout: 20_000 }).not.toBe('');
  const text = await read();
  await session.run(`document.querySelector('.top-banner button')?.click();`);
  await session.waitFor(`!document.querySelector('.top-banner')`);
  return text;
}

/** The names in a folder, leftovers of interrupted writes included. */
const names = (dir: string) => readdirSync(dir).sort();

describe('the app killed while typing', () => {
  const home = makeHome();
  let session: DesktopSession;
  afterAll(async () => {
    await session?.close();
    home.remove();
  });

  it('loses at most the words of the last moments and opens clean', async () => {
    session = await DesktopSession.start(home.env);
    const p = new Person(session);
    await session.waitFor(`!!document.querySelector('.home')`);
    await seedNotebook(session, 'Field notes', '');
    await openBook(session, p);
    await p.click(p.css('.half.left .ProseMirror'));

    // Keys from the X server at a steady typing pace, with no pause long
    // enough for a save that waits for one. Meanwhile the text on the page
    // is read again and again, with the moment it was certainly there.
    const text = 'the tide came in over the flats and the birds rose all at once from the reeds '.repeat(4);
    x('xdotool', 'windowactivate', '--sync', await waitForWindow());
    const typist = spawn('xdotool', ['type', '--delay', '40', text], { stdio: 'ignore' });
    const seen: { text: string; at: number }[] = [];
    for (;;) {
      const shown = await session.run<string>(`return document.querySelector('.half.left .ProseMirror').textContent;`);
      seen.push({ text: shown, at: Date.now() });
      if (shown.length >= 150) break;
    }
    const killedAt = Date.now();
    await session.killApp();
    // A typist stopped between a key's press and its release leaves that key
    // held, and the X server would go on repeating it into the next window.
    if (typist.exitCode === null && typist.signalCode === null) {
      const typistGone = new Promise((done) => typist.once('exit', done));
      typist.kill();
      await typistGone;
    }
    x('xdotool', 'keyup', ...new Set([...text].map((c) => (c === ' ' ? 'space' : c))));
    await session.close();

    session = await DesktopSession.start(home.env);
    const again = new Person(session);
    await session.waitFor(`!!document.querySelector('.home')`);
    const [stored] = await storedTexts(session);
    // What was kept is what was typed, cut at some point: nothing garbled or doubled.
    expect(text.startsWith(stored)).toBe(true);
    // Each change is written within 400 ms; the rest allows for the write reaching the disk.
    for (const { text: shown, at } of seen) if (at <= killedAt - 400 - 600) expect(stored.startsWith(shown.trimEnd())).toBe(true);
    expect(stored.length).toBeGreaterThan(40);

    // It opens clean: the book shows the stored words and takes more.
    await openBook(session, again);
    expect(await session.run<string>(`return document.querySelector('.half.left .ProseMirror').textContent;`)).toBe(stored.trimEnd());
    await again.click(again.css('.half.left .ProseMirror'));
    await press(session, 'again');
    await session.waitFor(`document.querySelector('.save-state')?.textContent === 'Saved'`);
    await waitUntil('the words stored', async () => (await storedTexts(session))[0].includes('again'));
  }, 180_000);
});

describe('a disk that fills up', () => {
  const home = makeHome();
  const disk = join(home.dir, 'disk');
  const backups = join(disk, 'Backups');
  const folder = join(disk, 'Notebooks');
  const full = new DiskFull(disk, join(home.dir, 'disk-is-full'));
  let session: DesktopSession;
  let p: Person;

  beforeAll(async () => {
    mkdirSync(backups, { recursive: true });
    mkdirSync(folder, { recursive: true });
    session = await DesktopSession.start({ ...home.env, ...full.env() });
    p = new Person(session);
    await session.waitFor(`!!document.querySelector('.home')`);
    // Long enough that a backup does not fit in what the full disk takes.
    await seedNotebook(session, 'Harbour', `<p>${'The boats were out before dawn. '.repeat(300)}</p>`);
  }, 120_000);
  afterAll(async () => {
    await session?.close();
    home.remove();
  });
  // Each test starts with room on the disk, whatever the one before it left.
  beforeEach(() => full.free());

  async function menuEntry(label: string): Promise<void> {
    await p.click(p.css('.menu-btn'));
    await session.waitFor(`!!document.querySelector('.home-menu')`);
    await p.click(p.button(label, '//*[@role="menu"]', 'span'));
  }

  it('keeps the earlier backup whole and says the disk is full', async () => {
    const earlier = join(backups, 'Harbour.diary');
    writeFileSync(earlier, 'the backup made last week');
    full.fill();

    await menuEntry('Save all notebooks to a folder…');
    await answerFolderChooser('Choose a folder for the backups', backups);
    // Refusals of the shell's own commands are reported in one sentence.
    expect(await nextBanner(session)).toBe('Backup failed');
    expect(readFileSync(earlier, 'utf8')).toBe('the backup made last week');
    expect(names(backups)).toEqual(['Harbour.diary']);

    // With room again the same steps make a whole backup.
    full.free();
    await menuEntry('Save all notebooks to a folder…');
    await answerFolderChooser('Choose a folder for the backups', backups);
    expect(await nextBanner(session)).toBe('Backed up 1 notebook.');
    expect(JSON.parse(readFileSync(earlier, 'utf8')).notebook.title).toBe('Harbour');
    expect(names(backups)).toEqual(['Harbour.diary']);
  });

  it('keeps the folder copy whole while the Notebooks folder cannot be written, and catches up after', async () => {
    await session.run(`localStorage.setItem('qv:folder:path', arguments[0]); location.reload();`, folder);
    await session.waitFor(`!!document.querySelector('.home')`);
    const copy = join(folder, 'Harbour.diary');
    // The runs after start (the first one and the one the database watch
    // schedules) have begun once their timers have fired; a press of Save now
    // waits behind one still running, so its answer marks their end. The
    // first of them wrote the notebook's file.
    await pastPageTimers(session, Math.max(FOLDER_SYNC_START_DELAY_MS, FOLDER_SYNC_DEBOUNCE_MS));
    await menuEntry('Notebooks folder…');
    await p.click(p.button('Save now', '//*[contains(@class, "modal")]'));
    expect(await nextBanner(session)).toBe('0 notebooks saved to the folder.');
    const before = readFileSync(copy, 'utf8');
    expect(JSON.parse(before).pages[0].contentHTML).toContain('The boats were out');

    full.fill();
    await session.runAsync(
      `${OPEN_DATABASE_IN_PAGE}
       const tx = db.transaction('pages', 'readwrite');
       const store = tx.objectStore('pages');
       const page = await new Promise((ok) => { const q = store.get('p2'); q.onsuccess = () => ok(q.result); });
       store.put({ ...page, contentHTML: '<p>written while the disk was full</p>', updatedAt: Date.now() });
       await new Promise((ok) => { tx.oncomplete = ok; });
       db.close();`,
    );
    await p.click(p.button('Save now', '//*[contains(@class, "modal")]'));
    expect(await nextBanner(session)).toBe('0 notebooks saved to the folder; could not save Harbour (it will be tried again).');
    expect(readFileSync(copy, 'utf8')).toBe(before);
    expect(names(folder)).toEqual(['Harbour.diary']);

    full.free();
    await p.click(p.button('Save now', '//*[contains(@class, "modal")]'));
    expect(await nextBanner(session)).toBe('1 notebook saved to the folder.');
    expect(JSON.parse(readFileSync(copy, 'utf8')).pages[1].contentHTML).toBe('<p>written while the disk was full</p>');
    expect(names(folder)).toEqual(['Harbour.diary']);
  });
});

describe('a notebook database made by the previous version', () => {
  const home = makeHome();
  let session: DesktopSession;
  afterAll(async () => {
    await session?.close();
    home.remove();
  });

  const FIRST = 'Left the harbour at six with the wind behind us.';
  const SECOND = 'Anchored in the bay; the water was green and still.';

  // QUILLET_REMAKE_PREVIOUS_PROFILE=1 makes the fixture again with this
  // build before a release, so the next version is tested against it.
  it.runIf(process.env.QUILLET_REMAKE_PREVIOUS_PROFILE === '1')(
    'is made by typing into a new notebook',
    async () => {
      const maker = makeHome();
      const s = await DesktopSession.start(maker.env);
      try {
        const mp = new Person(s);
        await s.waitFor(`!!document.querySelector('.home')`);
        await mp.click(mp.css('.mini-cover.new'));
        await mp.type(mp.css('.modal input'), 'Logbook' + ENTER);
        await s.waitFor(`!!document.querySelector('.cover-stage')`);
        await mp.click(mp.css('.cover-open'));
        await s.waitFor(`document.querySelectorAll('.half .ProseMirror').length === 2`, 30_000);
        await mp.click(mp.css('.half.left .ProseMirror'));
        await press(s, FIRST);
        await mp.click(mp.css('.half.right .ProseMirror'));
        await press(s, SECOND);
        await s.waitFor(`document.querySelector('.save-state')?.textContent === 'Saved'`);
        await mp.click(mp.css('.top-bar .link-btn'));
        await s.waitFor(`!!document.querySelector('.cover-stage')`);
        await sleep(1000);
      } finally {
        await s.close();
      }
      mkdirSync(resolve(PROFILE_FIXTURE, '..'), { recursive: true });
      // The app's own data only: the launcher it registers names this machine's paths.
      execFileSync('tar', ['-czf', PROFILE_FIXTURE, '-C', maker.dir, 'data/com.quillet.app']);
      maker.remove();
    },
    120_000,
  );

  it('opens after an upgrade with every word, and takes more', async () => {
    execFileSync('tar', ['-xzf', PROFILE_FIXTURE, '-C', home.dir]);
    session = await DesktopSession.start(home.env);
    const p = new Person(session);
    await session.waitFor(`document.querySelectorAll('.shelf .mini-cover-title').length === 1`);
    expect(await p.texts('.shelf .mini-cover-title')).toEqual(['Logbook']);
    await openBook(session, p);
    expect(await storedTexts(session)).toEqual([FIRST, SECOND]);
    expect(await p.texts('.half .ProseMirror')).toEqual([FIRST, SECOND]);
    await p.click(p.css('.half.right .ProseMirror'));
    await press(session, ' More.');
    await session.waitFor(`document.querySelector('.save-state')?.textContent === 'Saved'`);
    await waitUntil('the words stored', async () => (await storedTexts(session))[1] === `${SECOND} More.`);
  }, 120_000);
});
