// Two computers sharing one Google Drive, in the real app: two profiles of
// quillet-drive-test, each with its own home, keyring and bus, on the same
// stand-in Drive. Everything Drive is done through the Home menu's
// "Google Drive backup…" dialog, as a person would; the checks read the
// notebooks each computer stored and the files the stand-in Drive holds.
// Screenshots of the dialogs go to build/screenshots/drive-app-*.png.
import { mkdirSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DesktopSession, ensureWindowManager, OPEN_DATABASE_IN_PAGE } from './desktop-harness';
import { Person, SHOTS } from './desktop-person';
import { CLIENT, DRIVE_TEST_BINARY, makeDriveProfile, standInEndpoints, type DriveProfile } from './drive-profile';
import { FOLDER_MIME, startDriveStandIn, type DriveStandIn } from '../standins/drive-standin';
import { startOAuthStandIn, type OAuthStandIn } from '../standins/oauth-standin';

interface Computer {
  profile: DriveProfile;
  session: DesktopSession;
  p: Person;
}

const DIALOG = '.modal[aria-label="Google Drive"]';
const OPEN_DB = `${OPEN_DATABASE_IN_PAGE}
  const all = (store) => new Promise((ok) => { const q = db.transaction(store).objectStore(store).getAll(); q.onsuccess = () => ok(q.result); });`;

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
  return { profile, session, p: new Person(session) };
}

/**
 * Starts a connected computer's interface again and waits until the pass
 * its start-up timer runs has ended. The next background pass is then ten
 * minutes away, so no pass but the ones a step starts runs into the steps.
 */
async function restartPastStartupPass(c: Computer) {
  await c.session.run('window.__beforeReload = true; location.reload(); return null;');
  await c.session.waitFor(`!window.__beforeReload && !!document.querySelector('.home')`);
  await c.session.waitFor('window.__quilletDriveTest.backgroundSyncs() > 0', 60_000);
  await c.session.runAsync('await window.__quilletDriveTest.idle(); return null;');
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
  return syncEnded(c);
}

/** Waits until the dialog's pass has ended and gives the paragraphs the dialog shows. */
async function syncEnded(c: Computer): Promise<string[]> {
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
    // A's own pass at start-up is over before B puts anything up.
    await restartPastStartupPass(a);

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
    await restartPastStartupPass(b);
  });

  it('takes in once B’s edit that lands while A’s pass reads Alpha, and A’s own edit goes up beside it', async () => {
    // B's restore put Alpha up again after A's copy, so A's next pass reads
    // it; B's edit lands between A's listing and that download. B put Bravo
    // up again too, unchanged, and A has changed Bravo since: what B put up
    // is A's own older version, no change of B's.
    await edit(a, 'nb-bravo', '<p>Bravo’s page, and a line written on A</p>');
    const alphaId = driveFile('nb-alpha').id;
    const held = drive.hold((r) => r.startsWith(`GET /drive/v3/files/${encodeURIComponent(alphaId)}?alt=media`));
    await openDrive(a);
    await a.p.click(a.p.button('Sync now', `//div[@aria-label="Google Drive"]`));
    await held.arrived;
    await edit(b, 'nb-alpha', '<p>Day one, and a line written on B</p>');
    await openDrive(b);
    expect(await syncFromDialog(b, 'Sync now')).toContain('Synced. 0 notebooks brought from Drive, 1 backed up.');
    await closeDrive(b);
    expect(driveFile('nb-alpha').content.toString()).toContain('a line written on B');
    held.release();
    expect(await syncEnded(a)).toContain(
      'Synced. 1 notebook brought from Drive (1 renamed because the name already existed), 1 backed up.',
    );
    await closeDrive(a);

    // A changes Alpha too, later: B's version is in already and comes in no second time.
    await edit(a, 'nb-alpha', '<p>Day one, and a line written on A</p>');
    await openDrive(a);
    expect(await syncFromDialog(a, 'Sync now')).toContain('Synced. 0 notebooks brought from Drive, 2 backed up.');
    await closeDrive(a);
    await openDrive(a);
    expect(await syncFromDialog(a, 'Sync now')).toContain('Synced. 0 notebooks brought from Drive, 0 backed up.');
    await closeDrive(a);
    const onA = await stored(a);
    // B's copy of Bravo, A's own upload put up again with the moment B restored it, stays out.
    expect(Object.keys(onA).sort()).toEqual(['Alpha', 'Alpha (1)', 'Bravo']);
    expect(driveFile('nb-bravo').content.toString()).toContain('a line written on A');
    expect(onA.Alpha).toEqual({ id: 'nb-alpha', pages: ['<p>Day one, and a line written on A</p>'] });
    expect(onA['Alpha (1)'].pages).toEqual(['<p>Day one, and a line written on B</p>']);
    expect(onA['Alpha (1)'].id).not.toBe('nb-alpha');
    expect(driveFile('nb-alpha').content.toString()).toContain('a line written on A');
    expect(driveFile(onA['Alpha (1)'].id).content.toString()).toContain('a line written on B');
  });

  it('keeps a notebook B deleted forever in Drive, trashes it there once A deletes it with the policy on, and pairs a restored copy', async () => {
    await deleteForever(b, 'Bravo');
    await openDrive(b);
    // A's copy of B's edit comes back under its own id, and A's later
    // Alpha comes in beside B's, as A's pass took B's in beside A's.
    expect(await syncFromDialog(b, 'Sync now')).toContain(
      'Synced. 2 notebooks brought from Drive (1 renamed because the name already existed), 1 backed up. ' +
        '1 notebook you deleted on this computer stays in Drive and is not brought back. To get it back, use “Bring back from Drive…”.',
    );
    // A's Alpha is on B beside B's own, under a numbered title.
    const onB = await stored(b);
    expect(onB.Alpha).toEqual({ id: 'nb-alpha', pages: ['<p>Day one, and a line written on B</p>'] });
    expect(
      Object.entries(onB)
        .filter(([, n]) => n.pages[0] === '<p>Day one, and a line written on A</p>')
        .map(([t]) => t),
    ).toEqual(['Alpha (2)']);
    expect(onB['Alpha (1)'].pages).toEqual(['<p>Day one, and a line written on B</p>']);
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
    // Bravo has left the list, and everything else in Drive is on B.
    const recover = '[aria-label="Bring back from Drive"]';
    await b.session.waitFor(
      `!!document.querySelector('${recover}') && !document.querySelector('${recover}').textContent.includes('Looking in your Drive folder…')`,
    );
    expect(await b.p.texts(`${recover} p`)).toContain('Everything in your Drive folder is already on this computer.');
    await b.p.click(b.p.button('Close', '//div[@aria-label="Bring back from Drive"]'));

    // The copy that says what B's own Alpha says: "Find duplicates…" pairs them.
    await b.p.click(b.p.button('Find duplicates…'));
    const group = '[aria-label="Duplicate notebooks on this computer"] li';
    await b.session.waitFor(`!!document.querySelector('${group}')`);
    const copies = await b.session.run<[string, boolean | null][]>(
      `return [...document.querySelectorAll('${group} .check')].map((l) => [l.textContent.replace(/\\s+/g, ' ').trim(), l.querySelector('input')?.checked ?? null]);`,
    );
    expect(copies).toEqual([
      ['KeepAlpha · 1 page', null],
      ['Alpha (1) · 1 page', true],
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
