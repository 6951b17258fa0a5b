// The shelf and the cover in the real app window, used as a person would:
// clicks and keys through WebDriver, the cover picture chosen in the real
// file chooser with the keyboard, and everything still there after a
// restart. Screenshots of the shelf, the Trash and a cover go to
// build/screenshots/ for a look.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Person, SHOTS } from './desktop-person';
import {
  chooseFileInChooser,
  DesktopSession,
  dialogShown,
  ensureWindowManager,
  keys,
  launch,
  makeHome,
  NEXT_FRAME,
  OPEN_DATABASE_IN_PAGE,
  quit,
  sleep,
  waitForWindow,
  x,
} from './desktop-harness';

let wm: ReturnType<typeof ensureWindowManager> = null;
beforeAll(() => {
  wm = ensureWindowManager();
  mkdirSync(SHOTS, { recursive: true });
});
afterAll(() => wm?.kill());

/** A one-colour PNG of the given size, written without any image tool. */
function solidPng(width: number, height: number): Buffer {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf: Buffer) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // RGB
  const row = Buffer.alloc(1 + width * 3);
  for (let i = 0; i < width; i++) row.set([70, 130, 180], 1 + i * 3);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const ENTER = '\uE007';
const tileTitles = (p: Person) => p.texts('.shelf .mini-cover-title');
const NO_DIALOG = `!document.querySelector('.modal-backdrop')`;

// Every caller has made a notebook first: the shelf is back once its tiles
// are drawn again (they come from a query that answers after the mount).
async function backToShelf(p: Person) {
  await p.click(p.button('← All notebooks'));
  await p.s.waitFor(`!!document.querySelector('.home .shelf .mini-cover-title')`);
}

async function create(p: Person, name: string, theme?: string) {
  await p.click(p.css('.mini-cover.new'));
  if (theme) await p.click(p.css(`.theme-option[data-theme="${theme}"]`));
  await p.type(p.css('.modal input'), name + ENTER);
  await p.s.waitFor(`!!document.querySelector('.cover-stage')`);
}

/** The stored cover picture's pixel size, read from the app's own database. */
const storedPictureSize = (s: DesktopSession, title: string) =>
  s.runAsync<{ w: number; h: number } | null>(
    `const db = await new Promise((ok, fail) => { const r = indexedDB.open('quillet'); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
     const all = await new Promise((ok) => { const q = db.transaction('notebooks').objectStore('notebooks').getAll(); q.onsuccess = () => ok(q.result); });
     db.close();
     const nb = all.find((n) => n.title === args[0]);
     if (!nb || !nb.coverImage) return null;
     const bitmap = await createImageBitmap(nb.coverImage);
     return { w: bitmap.width, h: bitmap.height };`,
    title,
  );

describe('the shelf in the app window', () => {
  const home = makeHome();
  const picture = join(home.dir, 'Harbour view.png');
  let session: DesktopSession;
  let p: Person;

  beforeAll(async () => {
    writeFileSync(picture, solidPng(4000, 3000));
    session = await DesktopSession.start(home.env);
    p = new Person(session);
    await session.waitFor(`!!document.querySelector('.home')`);
  });
  afterAll(async () => {
    await session?.close();
    home.remove();
  });

  it('starts with only the Create tile', async () => {
    expect(await p.texts('.shelf .shelf-item')).toEqual(['+Create new notebook']);
    expect(await p.texts('.shelf-empty')).toEqual([]);
  });

  it('creates, renames with the unique-title rule and finds by owner', async () => {
    await create(p, 'Garden');
    expect(await session.run('return document.querySelector(".cover-title").value;')).toBe('Garden');
    expect(await p.texts('.cover-last')).toEqual(['Not opened before']);
    await backToShelf(p);

    await create(p, 'Recipes', 'ocean');
    await p.click(p.css('.cover-field textarea'));
    await p.type(p.css('.cover-field textarea'), 'Joanna');
    await backToShelf(p);
    expect((await tileTitles(p)).sort()).toEqual(['Garden', 'Recipes']);

    await p.click(p.button('Rename', `//div[contains(@class,"shelf-item")][.//span[normalize-space()="Recipes"]]`));
    await p.type(p.css('.modal input[aria-label="Notebook name"]'), 'Garden' + ENTER, true);
    await session.waitFor(`[...document.querySelectorAll('.mini-cover-title')].some((e) => e.textContent === 'Garden (1)')`);
    await session.waitFor(NO_DIALOG);

    await p.type(p.css('.home-search input'), '  ANN  ');
    expect(await tileTitles(p)).toEqual(['Garden (1)']);
    expect(await p.texts('.mini-cover-owner')).toEqual(['Joanna']);
    await p.type(p.css('.home-search input'), 'nothing like it', true);
    expect(await p.texts('.shelf-empty')).toEqual(['No notebooks match “nothing like it”.']);
    await p.type(p.css('.home-search input'), '', true);
    await session.waitFor(`document.querySelectorAll('.shelf .mini-cover-title').length === 2`);
  });

  it('moves to the Trash, restores, deletes forever and empties the Trash', async () => {
    const trashOne = async (title: string) => {
      await p.click(p.button('Delete', `//div[contains(@class,"shelf-item")][.//span[normalize-space()=${JSON.stringify(title)}]]`));
      await p.click(p.button('Move to Trash'));
      await session.waitFor(`![...document.querySelectorAll('.mini-cover-title')].some((e) => e.textContent === ${JSON.stringify(title)})`);
      // The question closes once the write has answered, which can be after
      // the shelf has redrawn from the store: until then it covers the Menu.
      await session.waitFor(NO_DIALOG);
    };
    const openTrash = async () => {
      await p.click(p.css('.menu-btn'));
      await p.click(p.css('.home-menu [role="menuitem"].trash-entry'));
      await session.waitFor(`!!document.querySelector('.panel[aria-label="Trash"]')`);
    };

    await trashOne('Garden (1)');
    await openTrash();
    await session.waitFor(`!document.querySelector('.trash-row .dim').textContent.includes('…')`);
    const today = await session.run<string>(
      `return new Date().toLocaleDateString(undefined, { day: 'numeric', month: 'short', year: 'numeric' });`,
    );
    expect(await p.texts('.trash-row .trash-title')).toEqual(['Garden (1)']);
    expect(await p.texts('.trash-row .dim')).toEqual([`Joanna · 1 pages · deleted ${today}`]);
    await p.click(p.button('Restore'));
    await session.waitFor(`document.querySelectorAll('.shelf .mini-cover-title').length === 2`);
    expect(await p.texts('.panel > p.dim')).toEqual([
      'Trash is empty. Deleted notebooks wait here until you restore them or delete them forever.',
    ]);
    await p.click(p.css('.panel-head .icon-btn'));

    await trashOne('Garden');
    await openTrash();
    await p.click(p.button('Delete forever'));
    expect(await p.texts('.trash-actions .dim')).toEqual(['Delete forever?']);
    await p.click(p.button('Delete forever', '//div[contains(@class,"trash-actions")]'));
    await session.waitFor(`!document.querySelector('.trash-row')`);
    await p.click(p.css('.panel-head .icon-btn'));

    await trashOne('Garden (1)');
    await openTrash();
    await p.click(p.button('Empty Trash…'));
    await p.click(p.button('Empty Trash'));
    await session.waitFor(`!document.querySelector('.trash-row')`);
    expect(await p.texts('.panel[aria-label="Trash"] > p.dim')).toEqual([
      'Trash is empty. Deleted notebooks wait here until you restore them or delete them forever.',
    ]);
    await p.click(p.css('.panel-head .icon-btn'));
    expect(await tileTitles(p)).toEqual([]);
  });

  it('takes a cover picture from the real file chooser and stores it at 640 × 480', async () => {
    await create(p, 'Harbour', 'forest');
    await backToShelf(p);
    await keys(await waitForWindow(), 'ctrl+q');
    await session.waitForExit();
    await session.close();

    // Under WebDriver the engine answers file choosers itself, so this part
    // runs the app on its own and reaches the chooser with the keyboard:
    // Menu, search, sort, Select, Create tile, then the one notebook.
    const app = launch(home.env);
    const win = await waitForWindow();
    await sleep(4000); // the page loads after the window shows

    await keys(win, ...Array(6).fill('Tab'), 'Return');
    await sleep(1500);
    // Back, title, owner, day, month, year, Open Notebook, nine styles, then the picture.
    await keys(win, ...Array(17).fill('Tab'), 'Return');
    await chooseFileInChooser('Select File', picture);
    expect(dialogShown('Select File')).toBe(false);
    await sleep(2000);
    expect(await quit(app, win)).toBe(0);
  });

  it('keeps every notebook after the app is closed and started again', async () => {
    session = await DesktopSession.start(home.env);
    p = new Person(session);
    await session.waitFor(`document.querySelectorAll('.shelf .mini-cover-title').length === 1`);
    expect(await tileTitles(p)).toEqual(['Harbour']);
    expect(await storedPictureSize(session, 'Harbour')).toEqual({ w: 640, h: 480 });
    await session.waitFor(`!!document.querySelector('.mini-cover-photo img')`);
    await p.click(p.css('.shelf .mini-cover:not(.new)'));
    await session.waitFor(`!!document.querySelector('.cover-photo img')`);
    expect(await p.texts('.cover-picture-row .style-chip')).toEqual(['🖼 Change cover picture', 'Remove picture']);
    await backToShelf(p);
    expect(await p.texts('.mini-cover-meta')).toEqual([expect.stringMatching(/Opened .+ · .+/)]);
  });
});

describe('the shelf, the Trash and a cover on screen', () => {
  const home = makeHome();
  let session: DesktopSession;
  let p: Person;
  let win: string;

  const themes = ['classic', 'minimal', 'vintage', 'forest', 'ocean', 'berry', 'slate', 'sunset', 'mustard'];
  const seeded = themes.map((theme, i) => ({
    id: `seed-${i}`,
    title: [
      'Morning pages',
      'A much longer title for a notebook',
      'Notebook #2',
      'Field notes from the long walk along the coast in May',
      'Ocean',
      'Berry jam recipes',
      'Slate',
      'Sunset',
      'Mustard seeds',
    ][i],
    owner: ['Joanna', '🦊 Fox', '', 'Maximilian Alexander von Habsburg-Lothringen', 'Ann', '', 'Lee', '', 'Ö'][i],
    startDate: '2024-03-05',
    theme,
    createdAt: 1_700_000_000_000 + i,
    updatedAt: 1_700_000_000_000 + i,
    ...(i % 3 === 0 ? { lastOpenedAt: 1_710_000_000_000 + i } : {}),
  }));
  const trashed = [
    {
      id: 'gone-1',
      title: 'An old diary whose title runs on for quite a while',
      owner: 'Joanna',
      startDate: '',
      theme: 'berry',
      createdAt: 1,
      updatedAt: 1,
      deletedAt: 1_712_000_000_000,
    },
    { id: 'gone-2', title: 'Shopping', owner: '', startDate: '', theme: 'ocean', createdAt: 2, updatedAt: 2, deletedAt: 1_711_000_000_000 },
  ];

  beforeAll(async () => {
    session = await DesktopSession.start(home.env);
    p = new Person(session);
    win = await waitForWindow();
    await session.waitFor(`!!document.querySelector('.home')`);
    await session.runAsync(
      `${OPEN_DATABASE_IN_PAGE}
       const tx = db.transaction(['notebooks', 'pages'], 'readwrite');
       for (const n of args[0]) tx.objectStore('notebooks').put(n);
       tx.objectStore('pages').put({ id: 'gone-1-p1', notebookId: 'gone-1', pageNumber: 1, title: '', date: '', contentHTML: '', images: [], shapes: [], ink: null, tags: [], bookmarked: false, createdAt: 1, updatedAt: 1 });
       await new Promise((ok) => { tx.oncomplete = ok; });
       db.close();`,
      [...seeded, ...trashed],
    );
    await session.run('location.reload();');
    await session.waitFor(`document.querySelectorAll('.shelf .mini-cover-title').length === ${seeded.length}`);
  });
  afterAll(async () => {
    await session?.close();
    home.remove();
  });

  /** What sticks out: the page wider than the window, or text cut outside its box. */
  const overflow = () =>
    session.run<string[]>(
      `
      const out = [];
      if (document.documentElement.scrollWidth > innerWidth) out.push('page scrolls sideways');
      for (const sel of arguments[0]) for (const el of document.querySelectorAll(sel)) {
        const box = el.getBoundingClientRect();
        const parent = el.parentElement.getBoundingClientRect();
        if (box.left < parent.left - 1 || box.right > parent.right + 1) out.push(sel + ': ' + el.textContent);
        if (box.right > innerWidth + 1 || box.left < -1) out.push(sel + ' off screen: ' + el.textContent);
      }
      return out;`,
      [
        '.mini-cover-title',
        '.mini-cover-owner-row',
        '.mini-cover-meta',
        '.shelf-actions',
        '.trash-info',
        '.trash-actions',
        '.cover-book',
        '.cover-styles',
        '.cover-picture-row',
        '.home-controls',
        '.menu-btn',
      ],
    );

  it.each([
    [1400, 900],
    [960, 640],
  ])('fits at %i × %i', async (width, height) => {
    x('xdotool', 'windowsize', win, String(width), String(height));
    await session.waitFor(`window.innerWidth === ${width}`);
    await session.runAsync(NEXT_FRAME);

    await session.run('window.scrollTo(0, 0);');
    await p.shot(`shelf-${width}x${height}`);

    expect(await overflow()).toEqual([]);

    await p.click(p.css('.menu-btn'));
    await p.click(p.css('.home-menu [role="menuitem"].trash-entry'));
    await session.waitFor(`document.querySelectorAll('.trash-row').length === 2`);
    await p.click(p.button('Delete forever'));
    await p.shot(`trash-${width}x${height}`);
    expect(await overflow()).toEqual([]);
    const panel = await session.run<{ bottom: number; right: number }>(
      `const r = document.querySelector('.panel').getBoundingClientRect(); return { bottom: r.bottom, right: r.right };`,
    );
    expect(panel.bottom).toBeLessThanOrEqual(height);
    await p.click(p.css('.panel-head .icon-btn'));

    await p.click(p.css('.mini-cover[data-theme="forest"]'));
    await session.waitFor(`!!document.querySelector('.cover-stage')`);
    await sleep(300);
    await p.shot(`cover-${width}x${height}`);
    expect(await overflow()).toEqual([]);
    const book = await session.run<{ open: boolean; ratio: number }>(
      `const r = document.querySelector('.cover-open').getBoundingClientRect(); const c = document.querySelector('.cover-outside').getBoundingClientRect();
       return { open: r.bottom <= c.bottom && r.top >= c.top, ratio: c.width / c.height };`,
    );
    expect(book.open).toBe(true);
    expect(book.ratio).toBeCloseTo(0.75, 2);
    await backToShelf(p);
  });
});

describe('a cover field being written on when the app quits', () => {
  const home = makeHome();
  let session: DesktopSession | null = null;
  afterAll(async () => {
    await session?.close();
    home.remove();
  });

  it('keeps the title typed on the cover when Ctrl+Q comes before the field is left', async () => {
    session = await DesktopSession.start(home.env);
    let p = new Person(session);
    await session.waitFor(`!!document.querySelector('.home')`);
    await create(p, 'Garden');
    // The cover stores its fields when they are left; the quit leaves this one unasked.
    await p.type(p.css('.cover-title'), 'Orchard', true);
    await keys(session.window, 'ctrl+q');
    await session.waitForExit();
    await session.close();

    session = await DesktopSession.start(home.env);
    p = new Person(session);
    await session.waitFor(`!!document.querySelector('.home .shelf .mini-cover-title')`);
    expect(await tileTitles(p)).toEqual(['Orchard']);
  });
});
