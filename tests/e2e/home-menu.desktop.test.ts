// The Menu and select mode in the real app window: the Menu's entries, three
// notebooks picked in an order and merged in that order, and a desktop
// shortcut that desktop-file-validate accepts. Screenshots of the open Menu
// and of select mode with picks go to build/screenshots/.
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Person, SHOTS } from './desktop-person';
import { DesktopSession, OPEN_DATABASE_IN_PAGE, ensureWindowManager, makeHome, seedDatabase } from './desktop-harness';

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

describe('the Menu and select mode in the app window', () => {
  const home = makeHome();
  const desktop = join(home.dir, 'Desktop');
  let session: DesktopSession;
  let p: Person;

  beforeAll(async () => {
    // The shell asks GLib for the Desktop folder, which reads this file.
    mkdirSync(join(home.dir, 'config'), { recursive: true });
    writeFileSync(join(home.dir, 'config', 'user-dirs.dirs'), `XDG_DESKTOP_DIR="${desktop}"\n`);
    session = await DesktopSession.start(home.env);
    p = new Person(session);
    await session.waitFor(`!!document.querySelector('.home')`);
    await seedDatabase(
      session,
      [
        notebook('nb-a', 'Alpha', 'forest', 30),
        notebook('nb-b', 'Bravo', 'ocean', 20),
        notebook('nb-c', 'Charlie', 'berry', 10),
        { ...notebook('nb-t', 'Old', 'slate', 5), deletedAt: 1 },
      ],
      [...pages('nb-a', 3), ...pages('nb-b', 2), ...pages('nb-c', 1)],
    );
    await session.run('location.reload();');
    await session.waitFor(`document.querySelectorAll('.shelf .mini-cover-title').length === 3`);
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
    expect(await p.texts('.shelf-item .pick-badge')).toEqual(['2', '3', '1']);
    expect(await p.texts('.select-bar .dim')).toEqual(['3 selected']);
    await p.shot('select-mode');

    await p.click(p.button('Merge…'));
    expect(await p.texts('.modal p.dim')).toContain('Pages are joined in the order you selected them: Charlie → Alpha → Bravo.');
    await p.type(p.css('.modal input[type="text"]'), 'Joined' + ENTER);
    await session.waitFor(
      `document.querySelector('.top-banner')?.textContent.includes('Merged into “Joined”. The originals are in Trash.')`,
    );
    const order = await session.runAsync<string[]>(
      `${OPEN_DATABASE_IN_PAGE}
       const get = (store) => new Promise((ok) => { const q = db.transaction(store).objectStore(store).getAll(); q.onsuccess = () => ok(q.result); });
       const merged = (await get('notebooks')).find((n) => n.title === 'Joined');
       const out = (await get('pages')).filter((pg) => pg.notebookId === merged.id).sort((a, b) => a.pageNumber - b.pageNumber).map((pg) => pg.title);
       db.close();
       return out;`,
    );
    expect(order).toEqual(['nb-c 1', 'nb-a 1', 'nb-a 2', 'nb-a 3', 'nb-b 1', 'nb-b 2']);
    expect(await p.texts('.shelf .mini-cover-title')).toEqual(['Joined']);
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
});
