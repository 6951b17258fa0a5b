// Notebooks live in the web view's own database: what the store writes in
// one run of the app is there in the next. The pages are the flow test
// host's, put into the real app window by the test executable's start-page
// hook (the shipped start page has no notebook screens yet).
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import type { Server } from 'node:http';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { buildFlowHost, serveWebBuild } from './browser-harness';
import {
  CALL_IN_PAGE,
  DesktopSession,
  OPEN_DATABASE_IN_PAGE,
  REMOTE_TEST_BINARY,
  ensureWindowManager,
  keys,
  makeHome,
  waitForWindow,
  waitUntil,
  x,
} from './desktop-harness';

const HOST_DIST = resolve('build/flow-host-data');
/** The app with its pages read from a folder (QUILLET_TEST_ASSET_DIR): the host is then the app's own origin, which may call the shell. */
const UPDATE_TEST_BINARY = resolve('build/native/quillet-update-test');
let served: { url: string; server: Server };
let wm: ReturnType<typeof ensureWindowManager> = null;

beforeAll(async () => {
  await buildFlowHost(HOST_DIST);
  served = await serveWebBuild(HOST_DIST); // one origin for both runs
  wm = ensureWindowManager();
}, 180_000);
afterAll(() => {
  served?.server.close();
  wm?.kill();
});

const HOST_READY = `document.querySelectorAll('.page .ProseMirror').length >= 2 && !!window.__host`;

async function openHost(env: NodeJS.ProcessEnv): Promise<DesktopSession> {
  const session = await DesktopSession.start({ ...env, QUILLET_TEST_START_URL: served.url }, { binary: REMOTE_TEST_BINARY });
  await session.waitFor(HOST_READY);
  return session;
}

/** The host as the app's own pages, in `binary`. */
async function openOwnHost(env: NodeJS.ProcessEnv, binary = UPDATE_TEST_BINARY): Promise<DesktopSession> {
  const session = await DesktopSession.start({ ...env, QUILLET_TEST_ASSET_DIR: HOST_DIST }, { binary });
  await session.waitFor(HOST_READY);
  return session;
}

it('keeps a notebook and what was written on it from one run to the next', async () => {
  const home = makeHome();
  try {
    let session = await openHost(home.env);
    const notebook = await session.run<string>(`return localStorage.getItem('flow-host:notebook');`);
    expect(notebook).toBeTruthy();
    await session.run(`window.__host.place(0, 1);`);
    const id = await waitForWindow();
    await keys(id, 'W', 'r', 'i', 't', 't', 'e', 'n', 'space', 'o', 'n', 'c', 'e');
    await session.waitFor(`window.__host.htmls()[0].includes('Written once')`);
    // The autosave has stored the words before the app quits.
    await waitUntil('the page stored', () =>
      session.runAsync<boolean>(
        `${OPEN_DATABASE_IN_PAGE}
         const pages = await new Promise((ok, fail) => { const q = db.transaction('pages').objectStore('pages').getAll(); q.onsuccess = () => ok(q.result); q.onerror = () => fail(q.error); });
         db.close();
         return pages.some((p) => (p.contentHTML ?? '').includes('Written once'));`,
      ),
    );
    await keys(id, 'ctrl+q');
    await session.waitForExit();
    await session.close();

    session = await openHost(home.env);
    expect(await session.run<string>(`return localStorage.getItem('flow-host:notebook');`)).toBe(notebook);
    const stored = await session.runAsync<{ title: string; text: string }>(
      `
      const db = await new Promise((ok, fail) => { const r = indexedDB.open('quillet'); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
      const get = (store, key) => new Promise((ok, fail) => { const q = db.transaction(store).objectStore(store).get(key); q.onsuccess = () => ok(q.result); q.onerror = () => fail(q.error); });
      const nb = await get('notebooks', args[0]);
      return { title: nb.title, text: window.__host.htmls()[0] };`,
      notebook,
    );
    expect(stored.title).toBe('Flow host');
    expect(stored.text).toContain('Written once');
    await session.close();
  } finally {
    home.remove();
  }
});

// Quitting or closing the window does not wait for the 400 ms autosave timer
// by itself: the shell asks the page to write what waits first.
it.each(['ctrl+q', 'ctrl+w'])('keeps the words typed just before %s ends the app', async (combo) => {
  const home = makeHome();
  let session: DesktopSession | null = null;
  try {
    session = await openHost(home.env);
    await session.run(`window.__host.place(0, 1);`);
    x('xdotool', 'windowactivate', '--sync', session.window);
    x('xdotool', 'type', '--delay', '1', 'Typed last');
    // Waited for in the page, with no poll between: the autosave timer is still running when the keys go.
    await session.runAsync(`
      while (!window.__host.htmls()[0].includes('Typed last')) await new Promise((r) => requestAnimationFrame(r));`);
    x('xdotool', 'key', '--clearmodifiers', combo);
    await session.waitForExit();
    await session.close();

    session = await openHost(home.env);
    expect(await session.run<string>(`return window.__host.htmls()[0];`)).toContain('Typed last');
  } finally {
    await session?.close();
    home.remove();
  }
});

// Restarting into an installed update ends the app as quitting does.
it('keeps the words typed just before a restart into an update ends the app', async () => {
  const home = makeHome();
  const program = join(home.dir, 'app', 'quillet');
  const marker = join(home.dir, 'restarted.txt');
  mkdirSync(join(home.dir, 'app'));
  copyFileSync(UPDATE_TEST_BINARY, program);
  chmodSync(program, 0o755);
  let session: DesktopSession | null = null;
  try {
    session = await openOwnHost({ ...home.env, QUILLET_TEST_MARKER: marker }, program);
    await session.run(`window.__host.place(0, 1);`);
    // The restart starts the program file as it is then: here a stand-in for the update, which notes that it ran.
    writeFileSync(`${program}.new`, `#!/bin/sh\nprintf 'started\\n' > "$QUILLET_TEST_MARKER"\n`, { mode: 0o755 });
    renameSync(`${program}.new`, program);
    x('xdotool', 'windowactivate', '--sync', session.window);
    x('xdotool', 'type', '--delay', '1', 'Typed last');
    // Asked in the page once the words show, with no poll between: the autosave timer is still running.
    // The app may end before WebDriver has the script's answer; the stand-in's note tells that it restarted.
    await session
      .runAsync(
        `${CALL_IN_PAGE}
        while (!window.__host.htmls()[0].includes('Typed last')) await new Promise((r) => requestAnimationFrame(r));
        void call('process:restart').catch(() => {});`,
      )
      .catch(() => undefined);
    await waitUntil('the restart', () => existsSync(marker) && readFileSync(marker, 'utf8') === 'started\n');
    await session.waitForExit();
    await session.close();

    session = await openOwnHost(home.env);
    expect(await session.run<string>(`return window.__host.htmls()[0];`)).toContain('Typed last');
  } finally {
    await session?.close();
    home.remove();
  }
});
