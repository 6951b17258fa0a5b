// Two computers sharing one Google Drive, in the real app: two profiles of
// quillet-drive-test, each with its own home, keyring and bus, on the same
// stand-in Drive. Everything Drive is done through the Home menu's
// "Google Drive backup…" dialog, as a person would; the checks read the
// notebooks each computer stored and the files the stand-in Drive holds.
// Screenshots of the dialogs go to build/screenshots/drive-app-*.png.
import { mkdirSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DesktopSession, ensureWindowManager, sleep } from './desktop-harness';
import { Person, SHOTS } from './desktop-person';
import { CLIENT, DRIVE_TEST_BINARY, makeDriveProfile, standInEndpoints, type DriveProfile } from './drive-profile';
import { FOLDER_MIME, startDriveStandIn, type DriveStandIn } from '../standins/drive-standin';
import { startOAuthStandIn, type OAuthStandIn } from '../standins/oauth-standin';

interface Computer {
  profile: DriveProfile;
  session: DesktopSession;
  p: Person;
  /** The page's clock once the home screen showed: its Drive ticks count from about then. */
  mountedAt: number;
}

const DIALOG = '.modal[aria-label="Google Drive"]';
const OPEN_DB = `const db = await new Promise((ok, fail) => { const r = indexedDB.open('quillet'); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
  const all = (store) => new Promise((ok) => { const q = db.transaction(store).objectStore(store).getAll(); q.onsuccess = () => ok(q.result); });`;
/** The App's first background sync, in ms after it mounts. */
const FIRST_TICK_MS = 8000;

let wm: ReturnType<typeof ensureWindowManager> = null;
let oauth: OAuthStandIn;
let drive: DriveStandIn;
let a: Computer;
let b: Computer;

const notebook = (id: string, title: string, at: number) => ({
  id,
  title,
  owner: '',
  startDate: '2024-03-05',
  theme: 'forest',
  createdAt: at,
  updatedAt: at,
});
const page = (notebookId: string, pageNumber: number, contentHTML: string, at: number) => ({
  id: `${notebookId}-p${pageNumber}`,
  notebookId,
  pageNumber,
  title: '',
  date: '',
  contentHTML,
  images: [],
  shapes: [],
  ink: null,
  tags: [],
  bookmarked: false,
  createdAt: at,
  updatedAt: at,
});

/** Starts a computer, its Drive backup on the stand-ins, with `records` in its database. */
async function startComputer(records?: { notebooks: unknown[]; pages: unknown[] }): Promise<Computer> {
  const profile = await makeDriveProfile();
  const session = await DesktopSession.start(profile.home.env, { binary: DRIVE_TEST_BINARY });
  await session.waitFor(`!!document.querySelector('.home')`);
  await session.run('window.__quilletDriveTest.useStandIns(arguments[0]);', standInEndpoints(oauth, drive));
  if (records) {
    await session.runAsync(
      `${OPEN_DB}
       const tx = db.transaction(['notebooks', 'pages'], 'readwrite');
       for (const n of args[0]) tx.objectStore('notebooks').put(n);
       for (const pg of args[1]) tx.objectStore('pages').put(pg);
       await new Promise((ok) => { tx.oncomplete = ok; });
       db.close();
       window.__beforeReload = true;
       location.reload();`,
      records.notebooks,
      records.pages,
    );
    await session.waitFor(
      `!window.__beforeReload && document.querySelectorAll('.shelf .mini-cover-title').length === ${records.notebooks.length}`,
    );
  }
  const mountedAt = await session.run<number>('return performance.now();');
  return { profile, session, p: new Person(session), mountedAt };
}

async function closeComputer(c: Computer | undefined) {
  await c?.session.close();
  c?.profile.remove();
}

/** The notebooks a computer stored, by title, with the text of their pages in order. */
function stored(c: Computer) {
  return c.session.runAsync<Record<string, { id: string; pages: string[] }>>(
    `${OPEN_DB}
     const notebooks = await all('notebooks');
     const pages = (await all('pages')).sort((x, y) => x.pageNumber - y.pageNumber);
     db.close();
     return Object.fromEntries(notebooks.map((n) => [n.title, { id: n.id, pages: pages.filter((pg) => pg.notebookId === n.id).map((pg) => pg.contentHTML) }]));`,
  );
}

/** Puts new text on a notebook's first page, as an edit would (a restore gives pages ids of its own). */
function edit(c: Computer, notebookId: string, contentHTML: string) {
  return c.session.runAsync(
    `${OPEN_DB}
     const first = (await all('pages')).filter((pg) => pg.notebookId === args[0]).sort((x, y) => x.pageNumber - y.pageNumber)[0];
     const tx = db.transaction(['pages'], 'readwrite');
     tx.objectStore('pages').put({ ...first, contentHTML: args[1], updatedAt: Date.now() });
     await new Promise((ok, fail) => { tx.oncomplete = ok; tx.onabort = () => fail(tx.error); });
     db.close();`,
    notebookId,
    contentHTML,
  );
}

/** The backup files in the stand-in Drive, untrashed unless asked, as "name nbId". */
function driveBackups(trashed = false) {
  return [...drive.files.values()]
    .filter((f) => f.mimeType !== FOLDER_MIME && f.trashed === trashed)
    .map((f) => `${f.name} ${f.appProperties?.nbId}`)
    .sort();
}

const driveFile = (nbId: string) => [...drive.files.values()].find((f) => f.appProperties?.nbId === nbId && !f.trashed)!;

/** Opens "Google Drive backup…" from the Home menu (opening the menu first unless it is open). */
async function openDrive(c: Computer, menuOpen = false) {
  if (!menuOpen) await c.p.click(c.p.css('.menu-btn'));
  await c.p.click(c.p.xpath('//div[@role="menu"]//span[@class="menu-item-label"][starts-with(normalize-space(), "Google Drive backup…")]'));
  await c.session.waitFor(`!!document.querySelector('${DIALOG}')`);
}

/** Presses the dialog's primary button and gives the paragraphs the dialog shows when it is done. */
async function syncFromDialog(c: Computer, label: string): Promise<string[]> {
  await c.p.click(c.p.button(label, `//div[@aria-label="Google Drive"]`));
  await c.session.waitFor(
    `(() => {
       const d = document.querySelector('${DIALOG}');
       const primary = d.querySelector('.modal-actions .btn.primary');
       const ended = [...d.querySelectorAll('p')].some((p) => p.classList.contains('error-text') || /^Synced\\./.test(p.textContent));
       return !primary.disabled && ended;
     })()`,
    40_000,
  );
  return c.p.texts(`${DIALOG} p`);
}

async function closeDrive(c: Computer) {
  await c.p.click(c.p.button('Close', `//div[@aria-label="Google Drive"]`));
  await c.session.waitFor(`!document.querySelector('${DIALOG}')`);
}

/**
 * Waits until the App's first background sync has come and gone, so it
 * cannot do the work of the dialog's next pass (and change what that pass
 * reports) between an edit and "Sync now". A tick that found Drive not yet
 * connected asks for nothing, so a few seconds past the tick do as well.
 */
async function pastFirstTick(c: Computer) {
  await c.session.waitFor(
    `window.__quilletDriveTest.backgroundSyncs() > 0 || performance.now() > ${c.mountedAt + FIRST_TICK_MS + 5000}`,
    30_000,
  );
  await c.session.runAsync('await window.__quilletDriveTest.idle(); return null;');
}

/** Deletes a notebook forever as a person does: Delete on the shelf, then the Trash's "Delete forever". */
async function deleteForever(c: Computer, title: string) {
  await c.p.click(
    c.p.xpath(`//div[contains(@class, "shelf-item")][.//span[@title=${JSON.stringify(title)}]]//button[normalize-space()="Delete"]`),
  );
  await c.p.click(c.p.button('Move to Trash'));
  await c.session.waitFor(`!document.querySelector('[role="alertdialog"]')`);
  await c.p.click(c.p.css('.menu-btn'));
  await c.p.click(c.p.css('.home-menu .trash-entry'));
  await c.p.click(c.p.button('Delete forever', '//div[@aria-label="Trash"]'));
  // The row's buttons give way to the question, whose answer has the same words.
  await c.p.click(
    c.p.xpath('//div[@aria-label="Trash"]//*[normalize-space()="Delete forever?"]/..//button[normalize-space()="Delete forever"]'),
  );
  await c.session.waitFor(`!document.querySelector('.trash-row')`);
  await c.p.click(c.p.css('[aria-label="Trash"] button[aria-label="Close"]'));
}

beforeAll(async () => {
  wm = ensureWindowManager();
  mkdirSync(SHOTS, { recursive: true });
  oauth = await startOAuthStandIn(CLIENT);
  drive = await startDriveStandIn((t) => oauth.isValidAccessToken(t));
  [a, b] = await Promise.all([
    startComputer({
      notebooks: [notebook('nb-alpha', 'Alpha', 1_700_000_000_000), notebook('nb-bravo', 'Bravo', 1_700_000_000_000)],
      pages: [page('nb-alpha', 1, '<p>Day one</p>', 1_700_000_000_000), page('nb-bravo', 1, '<p>Bravo’s page</p>', 1_700_000_000_000)],
    }),
    startComputer(),
  ]);
});

afterAll(async () => {
  await Promise.all([closeComputer(a), closeComputer(b)]);
  await oauth?.close();
  await drive?.close();
  wm?.kill();
});

describe('two computers on one Drive', () => {
  it('backs A up, and B, a new computer, gets A’s notebooks under their own ids', async () => {
    await openDrive(a);
    expect(await a.p.texts(`${DIALOG} p`)).toContain(
      'Connect your Google account to keep a copy of your notebooks in your own Drive. The app can only see the folder it creates, nothing else in your Drive.',
    );
    await a.p.shot('drive-app-not-connected');
    expect(await syncFromDialog(a, 'Connect Google Drive')).toContain('Synced. 0 notebooks brought from Drive, 2 backed up.');
    expect(a.profile.opened()[0].startsWith(oauth.authEndpoint)).toBe(true);
    await a.p.shot('drive-app-connected');
    const rows = await a.session.run<number>(
      `return new Set([...document.querySelectorAll('${DIALOG} .modal-actions .btn')].map((e) => Math.round(e.getBoundingClientRect().top))).size;`,
    );
    expect(rows).toBe(1);
    expect(driveBackups()).toEqual(['Alpha.diary nb-alpha', 'Bravo.diary nb-bravo']);
    expect(driveFile('nb-alpha').content.toString()).toContain('Day one');
    const files = await a.session.run<string>('return localStorage.getItem("qv:drive:files");');
    expect(JSON.parse(files)).toEqual({ 'nb-alpha': driveFile('nb-alpha').id, 'nb-bravo': driveFile('nb-bravo').id });
    await closeDrive(a);

    await openDrive(b);
    // Each restored notebook goes up again over its own file: no new files.
    expect(await syncFromDialog(b, 'Connect Google Drive')).toContain('Synced. 2 notebooks brought from Drive, 2 backed up.');
    await closeDrive(b);
    expect(await stored(b)).toEqual({
      Alpha: { id: 'nb-alpha', pages: ['<p>Day one</p>'] },
      Bravo: { id: 'nb-bravo', pages: ['<p>Bravo’s page</p>'] },
    });
    expect(await b.p.texts('.shelf .mini-cover-title')).toEqual(expect.arrayContaining(['Alpha', 'Bravo']));
    expect(driveBackups()).toEqual(['Alpha.diary nb-alpha', 'Bravo.diary nb-bravo']);
  });

  it('brings B’s edit to A as a notebook of its own beside A’s own edit, never over it', async () => {
    await pastFirstTick(b);
    await edit(b, 'nb-alpha', '<p>Day one, and a line written on B</p>');
    await openDrive(b);
    expect(await syncFromDialog(b, 'Sync now')).toContain('Synced. 0 notebooks brought from Drive, 1 backed up.');
    await closeDrive(b);
    expect(driveFile('nb-alpha').content.toString()).toContain('a line written on B');

    // A changed Alpha too, later: B's version comes in beside it, then A's goes up.
    await pastFirstTick(a);
    await edit(a, 'nb-alpha', '<p>Day one, and a line written on A</p>');
    await openDrive(a);
    // A pass the home screen starts on its own may take B's copy in first;
    // what counts is where each version ends up, checked below.
    expect(await syncFromDialog(a, 'Sync now')).toEqual(expect.arrayContaining([expect.stringMatching(/^Synced\. /)]));
    await closeDrive(a);
    const onA = await stored(a);
    // B's copy of Bravo went up again with the moment B restored it, unchanged: it stays out.
    expect(Object.keys(onA).sort()).toEqual(['Alpha', 'Alpha (1)', 'Bravo']);
    expect(onA.Alpha).toEqual({ id: 'nb-alpha', pages: ['<p>Day one, and a line written on A</p>'] });
    expect(onA['Alpha (1)'].pages).toEqual(['<p>Day one, and a line written on B</p>']);
    expect(onA['Alpha (1)'].id).not.toBe('nb-alpha');
    expect(driveFile('nb-alpha').content.toString()).toContain('a line written on A');
  });

  it('keeps a notebook B deleted forever in Drive, trashes it there once A deletes it with the policy on, and pairs a restored copy', async () => {
    await deleteForever(b, 'Bravo');
    await openDrive(b);
    // A's later Alpha comes in beside B's, as A's pass took B's in beside A's.
    expect(await syncFromDialog(b, 'Sync now')).toEqual(
      expect.arrayContaining([
        expect.stringMatching(
          /^Synced\. .* 1 notebook you deleted on this computer stays in Drive and is not brought back\. To get it back, use “Bring back from Drive…”\.$/,
        ),
      ]),
    );
    // A's Alpha is on B beside B's own, under a numbered title.
    const onB = await stored(b);
    expect(onB.Alpha).toEqual({ id: 'nb-alpha', pages: ['<p>Day one, and a line written on B</p>'] });
    expect(
      Object.entries(onB)
        .filter(([, n]) => n.pages[0] === '<p>Day one, and a line written on A</p>')
        .map(([t]) => t),
    ).toEqual([expect.stringMatching(/^Alpha \(\d\)$/)]);
    expect(driveBackups()).toContain('Bravo.diary nb-bravo');
    await b.p.click(b.p.button('Bring back from Drive…'));
    const recoverList = `[aria-label="Bring back from Drive"] .drive-list .check`;
    await b.session.waitFor(`!!document.querySelector('${recoverList}')`);
    expect((await b.p.texts(recoverList)).map((t) => t.split(' · ')[0].trim())).toEqual(['Bravo']);
    await b.p.shot('drive-app-recover');
    await b.p.click(b.p.button('Close', '//div[@aria-label="Bring back from Drive"]'));
    await closeDrive(b);

    await openDrive(a);
    await a.p.click(a.p.xpath(`//label[normalize-space()="Also delete it from Drive"]/input`));
    await a.session.waitFor(`!!document.querySelector('${DIALOG} .drive-confirm')`);
    await a.p.shot('drive-app-confirm-delete');
    await a.p.click(a.p.button('Yes, also delete from Drive'));
    expect(await a.session.run('return localStorage.getItem("qv:drive:deleteRemote");')).toBe('1');
    await closeDrive(a);
    await deleteForever(a, 'Bravo');
    // The home screen starts a background pass after the delete.
    await expect.poll(() => driveBackups(true), { timeout: 20_000 }).toEqual(['Bravo.diary nb-bravo']);
    await a.session.runAsync('await window.__quilletDriveTest.idle(); return null;');
    expect(await a.session.run('return localStorage.getItem("qv:drive:pendingRemove");')).toBe('[]');

    await openDrive(b);
    await b.p.click(b.p.button('Bring back from Drive…'));
    await b.session.waitFor(`!!document.querySelector('[aria-label="Bring back from Drive"]')`);
    await sleep(1500);
    // Bravo has left the list. What may be left for B is A's copy of B's
    // edit, unless a pass of B's own took it in already.
    const left = (await b.p.texts(recoverList)).map((t) => t.split(' · ')[0].trim());
    expect(left).not.toContain('Bravo');
    if (left.length > 0) {
      expect(left).toEqual(['Alpha (1)']);
      await b.p.click(b.p.button('Bring back everything (1)'));
      const clash = '//div[@aria-label="A notebook with this name already exists"]';
      await b.p.click(b.p.xpath(`${clash}//button[starts-with(normalize-space(), "Add it as")]`));
      await b.session.waitFor(`!document.querySelector('[aria-label="Bring back from Drive"]')`);
      expect(await b.p.texts(`${DIALOG} p`)).toContain('Brought back 1 notebook from Drive.');
    } else {
      await b.p.click(b.p.button('Close', '//div[@aria-label="Bring back from Drive"]'));
    }

    // The copy that says what B's own Alpha says: "Find duplicates…" pairs them.
    await b.p.click(b.p.button('Find duplicates…'));
    const group = '[aria-label="Duplicate notebooks on this computer"] li';
    await b.session.waitFor(`!!document.querySelector('${group}')`);
    const copies = await b.session.run<[string, boolean | null][]>(
      `return [...document.querySelectorAll('${group} .check')].map((l) => [l.textContent.replace(/\\s+/g, ' ').trim(), l.querySelector('input')?.checked ?? null]);`,
    );
    expect(copies).toEqual([
      ['KeepAlpha · 1 page', null],
      [expect.stringMatching(/^Alpha \(1\)( \(1\))? · 1 page$/), true],
    ]);
    await b.p.shot('drive-app-duplicates');
    await b.p.click(b.p.button('Close', '//div[@aria-label="Find duplicates"]'));
    await closeDrive(b);
  });

  it('reports a full Drive with a "!" on the Menu until a sync goes through', async () => {
    const badges = () => a.p.texts('.menu-btn .menu-badge');
    drive.storageFull = true;
    await edit(a, 'nb-alpha', '<p>Day one, then a much longer line that needs more room in Drive</p>');
    await openDrive(a);
    const full = await syncFromDialog(a, 'Sync now');
    expect(full).toContain('Google Drive storage is full');
    expect(full).toContain('Your notebooks are safe on this computer and have not been changed.');
    expect(await a.p.texts(`${DIALOG} .modal-actions .btn.primary`)).toEqual(['Retry Sync']);
    await a.p.shot('drive-app-storage-full');
    await closeDrive(a);
    expect(await badges()).toContain('!');
    expect(driveFile('nb-alpha').content.toString()).not.toContain('much longer line');

    await a.p.click(a.p.css('.menu-btn'));
    expect(await a.p.texts('.home-menu .menu-item-label')).toContain('Google Drive backup… !');
    await a.p.shot('drive-app-menu-full');
    drive.storageFull = false;
    await openDrive(a, true);
    expect(await syncFromDialog(a, 'Retry Sync')).toContain('Synced. 0 notebooks brought from Drive, 1 backed up.');
    expect(await a.p.texts(`${DIALOG} [role="alert"]`)).toEqual([]);
    await closeDrive(a);
    expect(await badges()).not.toContain('!');
    expect(driveFile('nb-alpha').content.toString()).toContain('much longer line');
  });
});
