// The Menu and select mode in the real app window: the Menu's entries, three
// notebooks picked in an order and merged in that order, a desktop shortcut
// that desktop-file-validate accepts, two picks backed up through the real
// folder chooser and printed through the real print dialog to a file, and
// those backups restored again through the name-clash dialog. Screenshots of
// the open Menu, select mode with picks, the clash dialog and the banner go
// to build/screenshots/.
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pdfPages } from './pdf-pages';
import { Person, SHOTS } from './desktop-person';
import {
  chooseFileInChooser,
  DesktopSession,
  dialogShown,
  ensureWindowManager,
  keys,
  launch,
  makeHome,
  OPEN_DATABASE_IN_PAGE,
  quit,
  seedDatabase,
  sleep,
  waitForDialog,
  waitForWindow,
  x,
} from './desktop-harness';
import { answerFolderChooser } from './gtk-chooser';

let wm: ReturnType<typeof ensureWindowManager> = null;
beforeAll(() => {
  wm = ensureWindowManager();
  mkdirSync(SHOTS, { recursive: true });
});
afterAll(() => wm?.kill());

const ESCAPE = '\uE00C';
const ENTER = '\uE007';

const notebook = (id: string, title: string, theme: string, updatedAt: number) => ({
  id,
  title,
  owner: '',
  startDate: '2024-03-05',
  theme,
  createdAt: updatedAt,
  updatedAt,
});
const pages = (notebookId: string, count: number) =>
  Array.from({ length: count }, (_, i) => ({
    id: `${notebookId}-p${i + 1}`,
    notebookId,
    pageNumber: i + 1,
    title: `${notebookId} ${i + 1}`,
    date: '',
    contentHTML: '',
    images: [],
    shapes: [],
    ink: null,
    tags: [],
    bookmarked: false,
    createdAt: 1,
    updatedAt: 1,
  }));

/** The page titles of the stored notebook titled `title`, in page order. */
const pageTitlesOf = (s: DesktopSession, title: string) =>
  s.runAsync<string[]>(
    `${OPEN_DATABASE_IN_PAGE}
     const get = (store) => new Promise((ok) => { const q = db.transaction(store).objectStore(store).getAll(); q.onsuccess = () => ok(q.result); });
     const nb = (await get('notebooks')).find((n) => n.title === args[0]);
     const out = (await get('pages')).filter((pg) => pg.notebookId === nb.id).sort((a, b) => a.pageNumber - b.pageNumber).map((pg) => pg.title);
     db.close();
     return out;`,
    title,
  );

/** Waits until the Menu button's gold shows in the window (the shelf is drawn) or stops showing. */
async function waitForMenuButton(win: string, shown: boolean) {
  const end = Date.now() + 30_000;
  for (;;) {
    const rgb = /srgb\((\d+),(\d+),(\d+)\)/.exec(x('import', '-window', win, '-crop', '1x1+1228+48', 'txt:-'));
    const [r, g, b] = rgb ? rgb.slice(1).map(Number) : [0, 0, 0];
    if ((r > 170 && g > 130 && b < 130) === shown) return;
    if (Date.now() > end) throw new Error(`the Menu button did not ${shown ? 'show' : 'go'}`);
    await sleep(250);
  }
}

describe('the Menu and select mode in the app window', () => {
  const home = makeHome();
  const desktop = join(home.dir, 'Desktop');
  const documents = join(home.dir, 'Documents');
  const backups = join(home.dir, 'Backups');
  let session: DesktopSession;
  let p: Person;

  const bannerSays = (text: string) =>
    session.waitFor(`document.querySelector('.top-banner span')?.textContent === ${JSON.stringify(text)}`);
  // The banner can come a moment before the shelf has drawn what the store now holds.
  const shelfShows = (titles: string[]) =>
    session.waitFor(
      `[...document.querySelectorAll('.shelf .mini-cover-title')].map((t) => t.textContent).join('\\n') === ${JSON.stringify(titles.join('\n'))}`,
    );

  /**
   * Chooses files for the hidden restore input. Under WebDriver the engine
   * answers every file chooser itself, with the files sent to the input.
   */
  const chooseForRestore = async (...paths: string[]) => {
    const input = await p.css('input[type="file"][accept=".diary,application/json"]');
    await session.command('POST', `/element/${input}/value`, { text: paths.join('\n') });
  };

  beforeAll(async () => {
    // The shell asks GLib for the Desktop folder, and the print dialog's
    // "Print to File" proposes Documents/output.pdf; both read this file.
    mkdirSync(join(home.dir, 'config'), { recursive: true });
    mkdirSync(documents);
    mkdirSync(backups);
    writeFileSync(join(home.dir, 'config', 'user-dirs.dirs'), `XDG_DESKTOP_DIR="${desktop}"\nXDG_DOCUMENTS_DIR="${documents}"\n`);
    session = await DesktopSession.start(home.env);
    p = new Person(session);
    await session.waitFor(`!!document.querySelector('.home')`);
    await seedDatabase(
      session,
      [
        notebook('nb-a', 'Alpha', 'forest', 30),
        notebook('nb-b', 'Bravo', 'ocean', 20),
        notebook('nb-c', 'Charlie', 'berry', 10),
        // A "/" in a title must never become a folder of a backup's path.
        notebook('nb-s', 'a/b', 'forest', 8),
        notebook('nb-u', 'a_b', 'ocean', 7),
        { ...notebook('nb-t', 'Old', 'slate', 5), deletedAt: 1 },
      ],
      [...pages('nb-a', 3), ...pages('nb-b', 2), ...pages('nb-c', 1), ...pages('nb-s', 3), ...pages('nb-u', 2)],
    );
    await session.run('location.reload();');
    await session.waitFor(`document.querySelectorAll('.shelf .mini-cover-title').length === 5`);
  });
  afterAll(async () => {
    await session?.close();
    home.remove();
  });

  it('opens the Menu with every entry and closes it with Escape', async () => {
    await p.click(p.css('.menu-btn'));
    await session.waitFor(`!!document.querySelector('.home-menu')`);
    expect(await p.texts('.menu-btn .menu-badge')).toEqual(['1']);
    expect(await p.texts('.home-menu-group')).toEqual(['Backup & restore', 'Preferences', 'Notebooks', 'Help']);
    expect(await p.texts('.home-menu [role="menuitem"].trash-entry')).toEqual(['Trash (1)']);
    expect(await p.texts('.home-menu > button')).toContain('Send feedback');
    await p.shot('home-menu');
    const fits = await session.run<boolean>(
      `const r = document.querySelector('.home-menu').getBoundingClientRect(); return r.left >= 0 && r.right <= innerWidth;`,
    );
    expect(fits).toBe(true);
    await p.type(p.css('.home-menu button'), ESCAPE);
    await session.waitFor(`!document.querySelector('.home-menu')`);
  });

  it('picks three notebooks in order and merges their pages in that order', async () => {
    await p.click(p.button('Select'));
    for (const t of ['Charlie', 'Alpha', 'Bravo']) await p.click(p.css(`.mini-cover[title="Select ${t}"]`));
    expect(await p.texts('.shelf-item .pick-badge')).toEqual(['2', '3', '1', '', '']);
    expect(await p.texts('.select-bar .dim')).toEqual(['3 selected']);
    await p.shot('select-mode');

    await p.click(p.button('Merge…'));
    expect(await p.texts('.modal p.dim')).toContain('Pages are joined in the order you selected them: Charlie → Alpha → Bravo.');
    await p.type(p.css('.modal input[type="text"]'), 'Joined' + ENTER);
    await session.waitFor(
      `document.querySelector('.top-banner')?.textContent.includes('Merged into “Joined”. The originals are in Trash.')`,
    );
    expect(await pageTitlesOf(session, 'Joined')).toEqual(['nb-c 1', 'nb-a 1', 'nb-a 2', 'nb-a 3', 'nb-b 1', 'nb-b 2']);
    await shelfShows(['Joined', 'a/b', 'a_b']);
    expect(await p.texts('.select-bar')).toEqual([]);
  });

  it('puts a shortcut on the Desktop that desktop-file-validate accepts', async () => {
    await p.click(p.button('Shortcut'));
    await session.waitFor(`document.querySelector('.top-banner')?.textContent.includes('Shortcut for “Joined” added to your Desktop.')`);
    const files = readdirSync(desktop);
    expect(files).toEqual(['Joined.desktop']);
    const check = spawnSync('desktop-file-validate', [join(desktop, files[0])], { encoding: 'utf8' });
    expect(check.stdout + check.stderr).toBe('');
    expect(check.status).toBe(0);
  });

  it('backs up two picks through the real folder chooser as two files', async () => {
    await p.click(p.button('Select'));
    for (const t of ['a/b', 'a_b']) await p.click(p.css(`.mini-cover[title="Select ${t}"]`));
    await p.click(p.button('Back up'));
    await answerFolderChooser('Choose a folder for the backups', backups);
    await bannerSays('Backed up 2 notebooks.');

    // Files in pick order; the "/" became "_", and the name taken next got "(2)".
    expect(readdirSync(backups).sort()).toEqual(['a_b (2).diary', 'a_b.diary']);
    const titleIn = (name: string) => JSON.parse(readFileSync(join(backups, name), 'utf8')).notebook.title;
    expect([titleIn('a_b.diary'), titleIn('a_b (2).diary')]).toEqual(['a/b', 'a_b']);
    expect(await p.texts('.select-bar .dim')).toEqual(['2 selected']);
  });

  it('prints the two picks through the real print dialog, five sheets for 3 + 2 pages', async () => {
    await p.click(p.button('Print…', '//div[contains(@class,"select-bar")]'));
    await session.waitFor(`!!document.querySelector('.modal[aria-label="Print notebooks"]')`);
    expect(await p.texts('.modal[aria-label="Print notebooks"] h2, .modal[aria-label="Print notebooks"] p')).toEqual([
      'Print 2 notebooks',
      'In selection order: a/b (3 pages), a_b (2 pages).',
    ]);
    await p.click(p.button('Print…', '//div[@aria-label="Print notebooks"]'));
    const dialog = await waitForDialog('Print');
    x('xdotool', 'windowactivate', '--sync', dialog);
    // The only printer, "Print to File", heads the list; it writes Documents/output.pdf.
    x('xdotool', 'mousemove', '--window', dialog, '90', '87', 'click', '1');
    await sleep(500);
    x('xdotool', 'key', '--clearmodifiers', 'alt+p');
    const pdf = join(documents, 'output.pdf');
    const end = Date.now() + 30_000;
    while (pdfPages(pdf) === 0 && Date.now() < end) await sleep(200);
    expect(dialogShown('Print')).toBe(false);
    expect(pdfPages(pdf)).toBe(5);
    // Every sheet sits at the same place on its paper: nothing of the
    // screen behind pushes the first one down or off the edge.
    spawnSync('pdftoppm', ['-png', '-r', '24', pdf, join(SHOTS, 'select-print')]);
    const placed = [1, 2, 3, 4, 5].map((n) =>
      x('convert', join(SHOTS, `select-print-${n}.png`), '-fuzz', '3%', '-trim', '-format', '%wx%h%X%Y', 'info:'),
    );
    expect(placed).toEqual(Array(5).fill(placed[4]));

    await p.click(p.button('Close', '//div[@aria-label="Print notebooks"]'));
    await p.click(p.button('Done'));
    await session.waitFor(`!document.querySelector('.select-bar')`);
  });

  it('restores the backups through the name-clash dialog, asking again for each batch', async () => {
    const files = [join(backups, 'a_b.diary'), join(backups, 'a_b (2).diary')];
    const question = () => p.texts('.clash-backdrop h2, .clash-backdrop p, .clash-backdrop button, .clash-backdrop label');

    // First batch: both clash; "add" with the box ticked settles the second file too.
    await chooseForRestore(...files);
    await session.waitFor(`!!document.querySelector('.clash-backdrop')`);
    expect(await question()).toEqual([
      'A notebook called “a/b” already exists',
      'The one already here has exactly the same pages, so this is probably a duplicate.',
      'Add it as “a/b (1)”',
      'Skip it',
      'Do the same for the rest (up to 1 more notebook)',
    ]);
    await p.shot('name-clash');
    await p.click(p.css('.clash-backdrop input[type="checkbox"]'));
    await p.click(p.button('Add it as “a/b (1)”'));
    await bannerSays('Restored 2 notebooks: a/b (1), a_b (1).');
    expect(await p.texts('.clash-backdrop')).toEqual([]);
    expect(await pageTitlesOf(session, 'a/b (1)')).toEqual(['nb-s 1', 'nb-s 2', 'nb-s 3']);
    expect(await pageTitlesOf(session, 'a_b (1)')).toEqual(['nb-u 1', 'nb-u 2']);

    // A new batch asks again, file by file: skip the first, add the second.
    await chooseForRestore(...files);
    await session.waitFor(`document.querySelector('.clash-backdrop h2')?.textContent === 'A notebook called “a/b” already exists'`);
    await p.click(p.button('Skip it'));
    await session.waitFor(`document.querySelector('.clash-backdrop h2')?.textContent === 'A notebook called “a_b” already exists'`);
    expect(await p.texts('.clash-backdrop label')).toEqual([]);
    await p.click(p.button('Add it as “a_b (2)”'));
    await bannerSays('Restored 1 notebook: a_b (2). Skipped 1 that was already here: a_b.');
    await shelfShows(['a_b (2)', 'a_b (1)', 'a/b (1)', 'Joined', 'a/b', 'a_b']);
    expect(await pageTitlesOf(session, 'a_b (2)')).toEqual(['nb-u 1', 'nb-u 2']);
  });

  it('draws the last letter of every shelf title whole', async () => {
    // The clamp clips at the title's box, so ink drawn past a letter's
    // advance (the handwriting face does that) must still fall inside it.
    const cut = await session.run<string[]>(`
      const ctx = document.createElement('canvas').getContext('2d');
      return [...document.querySelectorAll('.shelf .mini-cover-title')].flatMap((el) => {
        const cs = getComputedStyle(el);
        ctx.font = cs.fontStyle + ' ' + cs.fontWeight + ' ' + cs.fontSize + ' ' + cs.fontFamily;
        const m = ctx.measureText(el.textContent);
        const box = el.getBoundingClientRect();
        const left = parseFloat(cs.paddingLeft);
        const start = box.left + left + (box.width - left - parseFloat(cs.paddingRight) - m.width) / 2;
        const fits = start - m.actualBoundingBoxLeft >= box.left - 0.5 && start + m.actualBoundingBoxRight <= box.right + 0.5;
        return fits ? [] : [el.textContent];
      });`);
    expect(cut).toEqual([]);
  });

  it('names the files that are not backups in the banner', async () => {
    const list = join(home.dir, 'Shopping list.diary');
    const json = join(home.dir, 'photo.json');
    writeFileSync(list, 'milk, eggs, bread');
    writeFileSync(json, '{"format":"something else"}');
    await chooseForRestore(list);
    await bannerSays('This is not a Vellora backup file. Please select a .diary file.');
    await chooseForRestore(list, json);
    await bannerSays('None of these are Vellora backup files: Shopping list.diary, photo.json. Please select .diary files.');
    await p.shot('restore-banner');
    expect(await p.texts('.shelf .mini-cover-title')).toHaveLength(6);
  });

  it('restores a file chosen in the real file chooser from the Menu and opens its cover', async () => {
    const backup = JSON.parse(readFileSync(join(backups, 'a_b (2).diary'), 'utf8'));
    const travel = join(home.dir, 'Travel.diary');
    writeFileSync(travel, JSON.stringify({ ...backup, notebook: { ...backup.notebook, title: 'Travel' } }));
    await keys(await waitForWindow(), 'ctrl+q');
    await session.close();

    // Under WebDriver the engine answers file choosers itself, so this part
    // runs the app on its own and reaches the chooser with the keyboard:
    // the Menu button, then its first entry.
    const app = launch(home.env);
    const win = await waitForWindow();
    await waitForMenuButton(win, true);
    await keys(win, 'Tab', 'Return', 'Tab', 'Return');
    await chooseFileInChooser('Select Files', travel);
    expect(dialogShown('Select Files')).toBe(false);
    // One restored file opens its cover, which has no Menu button.
    await waitForMenuButton(win, false);
    expect(await quit(app, win)).toBe(0);

    session = await DesktopSession.start(home.env);
    p = new Person(session);
    await session.waitFor(`[...document.querySelectorAll('.shelf .mini-cover-title')].some((e) => e.textContent === 'Travel')`);
    expect(await pageTitlesOf(session, 'Travel')).toEqual(['nb-u 1', 'nb-u 2']);
    expect(await p.texts('.shelf-item:has([title="Open Travel"]) .mini-cover-meta')).toEqual([expect.stringMatching(/Opened /)]);
  });
});
