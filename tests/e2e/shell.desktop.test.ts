// The real app under X: window size and limits, saved window state, the
// Edit menu's events, the served policy, clipboard keys and lasting data.
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  DesktopSession,
  type AppProcess,
  appWindows,
  childProcesses,
  ensureWindowManager,
  geometry,
  isMaximized,
  keys,
  launch,
  makeHome,
  processAlive,
  quit,
  REMOTE_TEST_BINARY,
  sleep,
  waitForWindow,
  waitUntil,
  x,
} from './desktop-harness';

const WEB_DIST = 'build/web-dist';
let wm: ReturnType<typeof ensureWindowManager> = null;

beforeAll(() => {
  wm = ensureWindowManager();
});
afterAll(() => {
  wm?.kill();
});

/** Waits for the window at its default size: the page's 1360 × 900 and the menu bar above it. */
async function atDefaultSize(id: string): Promise<void> {
  await expect
    .poll(
      () => {
        const g = geometry(id);
        return g.width === 1360 && g.height > 900;
      },
      { timeout: 20_000 },
    )
    .toBe(true);
}

describe('the window', () => {
  it('shows the page at 1360 × 900 and never smaller than 960 × 640, the menu bar above it', async () => {
    const home = makeHome();
    const session = await DesktopSession.start(home.env);
    try {
      await session.waitFor('innerWidth === 1360 && innerHeight === 900');
      const opened = geometry(session.window);
      // The window is the page plus the menu bar, never the page less it.
      expect(opened.width).toBe(1360);
      expect(opened.height).toBeGreaterThan(900);
      x('xdotool', 'windowsize', '--sync', session.window, '400', '300');
      await session.waitFor('innerWidth === 960 && innerHeight === 640');
      expect(geometry(session.window).height - 640).toBe(opened.height - 900);
    } finally {
      await session.close();
      home.remove();
    }
  });

  it('comes back where it was moved, at its size, and maximized when it was', async () => {
    const home = makeHome();
    let app: AppProcess | undefined;
    try {
      app = launch(home.env);
      let id = await waitForWindow();
      await atDefaultSize(id);
      x('xdotool', 'windowsize', '--sync', id, '1100', '760');
      x('xdotool', 'windowmove', '--sync', id, '130', '90');
      await expect.poll(() => geometry(id), { timeout: 20_000 }).toMatchObject({ width: 1100, height: 760 });
      const moved = geometry(id);
      expect(await quit(app, id)).toBe(0);

      app = launch(home.env);
      id = await waitForWindow();
      await expect.poll(() => geometry(id), { timeout: 20_000 }).toEqual(moved);
      x('wmctrl', '-i', '-r', id, '-b', 'add,maximized_vert,maximized_horz');
      await expect.poll(() => isMaximized(id), { timeout: 20_000 }).toBe(true);
      expect(await quit(app, id)).toBe(0);

      app = launch(home.env);
      id = await waitForWindow();
      await expect.poll(() => isMaximized(id), { timeout: 20_000 }).toBe(true);
      // Un-maximizing gives back the size it had before.
      x('wmctrl', '-i', '-r', id, '-b', 'remove,maximized_vert,maximized_horz');
      await expect.poll(() => geometry(id), { timeout: 20_000 }).toMatchObject({ width: moved.width, height: moved.height });
      expect(await quit(app, id)).toBe(0);
    } finally {
      // A failed step leaves no window behind for the next test to find.
      app?.child.kill();
      home.remove();
    }
  });

  it('closing the window ends the app cleanly and keeps its size for the next start', async () => {
    const home = makeHome();
    // A critical from GLib (a handler left on a destroyed window) aborts.
    const env = { ...home.env, G_DEBUG: 'fatal-criticals' };
    let app: AppProcess | undefined;
    try {
      app = launch(env);
      let id = await waitForWindow();
      await atDefaultSize(id);
      x('xdotool', 'windowsize', '--sync', id, '1050', '720');
      await expect.poll(() => geometry(id), { timeout: 20_000 }).toMatchObject({ width: 1050, height: 720 });
      const sized = geometry(id);
      await keys(id, 'ctrl+w');
      const closed = await Promise.race([app.exited, sleep(15_000).then(() => null)]);
      if (!closed) app.child.kill('SIGKILL');
      expect(closed?.stderr ?? '').not.toMatch(/CRITICAL|WARNING \*\*.*instance/);
      expect(closed?.code).toBe(0);

      app = launch(env);
      id = await waitForWindow();
      await expect.poll(() => geometry(id), { timeout: 20_000 }).toMatchObject({ width: sized.width, height: sized.height });
      expect(await quit(app, id)).toBe(0);
    } finally {
      app?.child.kill();
      home.remove();
    }
  });

  it('opens at defaults, visible, when the saved state is damaged or off every screen', async () => {
    for (const text of ['{"main": {"width": "x"', '{"main": {"width": 1000, "height": 700, "x": 9000, "y": 9000}}']) {
      const home = makeHome();
      const dir = join(home.env.XDG_CONFIG_HOME!, 'com.quillet.app');
      mkdirSync(dir, { recursive: true });
      writeFileSync(join(dir, '.window-state.json'), text);
      const app = launch(home.env);
      try {
        const id = await waitForWindow();
        const onScreen = ({ x, y }: { x: number; y: number }) => x >= 0 && y >= 0 && x + 100 < 1920 && y + 100 < 1080;
        await expect.poll(() => onScreen(geometry(id)), { timeout: 20_000 }).toBe(true);
        expect(await quit(app, id)).toBe(0);
      } finally {
        app.child.kill();
        home.remove();
      }
    }
  });

  it('exits with 101 and one line on standard error, and no window, when the configuration fails', async () => {
    const home = makeHome();
    const app = launch({ ...home.env, QUILLET_FAIL_CONFIG_FOR_TEST: '1' }, [], REMOTE_TEST_BINARY);
    const { code, stderr } = await app.exited;
    expect(code).toBe(101);
    expect(stderr.trim().split('\n')).toHaveLength(1);
    expect(stderr).toMatch(/configuration/);
    expect(appWindows()).toEqual([]);
    home.remove();
  });
});

describe('the page in the window', () => {
  const home = makeHome();
  let session: DesktopSession;
  let id: string;

  beforeAll(async () => {
    session = await DesktopSession.start(home.env);
    id = await waitForWindow();
  });
  afterAll(async () => {
    await session?.close();
    home.remove();
  });

  it('shows the start page', async () => {
    expect(await session.run<string>('return document.title;')).toBe('Vellora: Quillet');
    await session.waitFor('document.querySelector("#root h1")?.textContent === "My Notebooks"');
    // The app's scheme counts as secure, so Web Crypto is there.
    const digest = await session.runAsync<number>(
      `const d = await crypto.subtle.digest('SHA-256', new TextEncoder().encode('x')); return d.byteLength;`,
    );
    expect(digest).toBe(32);
  });

  it('is served with a policy naming each embedded script by its digest', async () => {
    const policy = await session.runAsync<string>(`const r = await fetch('/index.html'); return r.headers.get('content-security-policy');`);
    const directives = Object.fromEntries(
      policy
        .split(';')
        .map((d) => d.trim().split(/\s+/))
        .map(([name, ...src]) => [name, src]),
    );
    const scripts = readdirSync(join(WEB_DIST, 'assets')).filter((f) => f.endsWith('.js'));
    const digests = scripts.map(
      (f) =>
        `'sha256-${execFileSync('sh', ['-c', `openssl dgst -sha256 -binary "$0" | base64`, join(WEB_DIST, 'assets', f)])
          .toString()
          .trim()}'`,
    );
    // The start page's own inline script (it starts the first faces' loads) by its digest too.
    const page = readFileSync(join(WEB_DIST, 'index.html'), 'utf8');
    const inline = [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)].map(
      ([, body]) => `'sha256-${createHash('sha256').update(body, 'utf8').digest('base64')}'`,
    );
    expect(inline).toHaveLength(1);
    expect(directives['script-src'][0]).toBe("'self'");
    expect([...directives['script-src'].slice(1)].sort()).toEqual([...digests, ...inline].sort());
    expect(directives['style-src']).toEqual(["'self'", "'unsafe-inline'"]);
    expect(directives['base-uri']).toEqual(["'self'"]);
    expect(directives['form-action']).toEqual(["'none'"]);
    // The default build's Drive endpoints are Google's: its two hosts, nothing else remote.
    expect(directives['connect-src']).toEqual([
      "'self'",
      'data:',
      'ipc:',
      'http://ipc.localhost',
      'https://oauth2.googleapis.com',
      'https://www.googleapis.com',
    ]);
  });

  it('does not run an inline script but applies an inline style', async () => {
    const result = await session.runAsync<{ ran: boolean; color: string }>(`
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true';
      document.body.append(s);
      const p = document.createElement('p');
      p.setAttribute('style', 'color: rgb(1, 2, 3)');
      document.body.append(p);
      // An inline script that may run does so as it is inserted.
      const out = { ran: window.__inlineRan === true, color: getComputedStyle(p).color };
      s.remove(); p.remove();
      return out;`);
    expect(result).toEqual({ ran: false, color: 'rgb(1, 2, 3)' });
  });

  it('turns Undo and Redo of the Edit menu into one app-wide event each, with payload null', async () => {
    await session.run(`
      window.__menuEvents = [];
      for (const name of ['vl-undo', 'vl-redo']) window.__quillet.listen(name, (p) => window.__menuEvents.push([name, p]));`);
    const events = () => session.run<[string, unknown][]>('return window.__menuEvents;');

    const poll = { timeout: 20_000 };
    await keys(id, 'ctrl+z');
    await expect.poll(events, poll).toEqual([['vl-undo', null]]);
    await keys(id, 'ctrl+shift+z');
    await expect.poll(events, poll).toEqual([
      ['vl-undo', null],
      ['vl-redo', null],
    ]);

    // Through the menu itself: open Edit with its mnemonic and pick items.
    await keys(id, 'alt+e', 'Return');
    await expect.poll(async () => (await events()).length, poll).toBe(3);
    await keys(id, 'alt+e', 'Down', 'Return');
    await expect.poll(events, poll).toEqual([
      ['vl-undo', null],
      ['vl-redo', null],
      ['vl-undo', null],
      ['vl-redo', null],
    ]);
  });

  it('leaves Ctrl+A, Ctrl+X, Ctrl+C and Ctrl+V to the focused text field', async () => {
    await session.run(`
      const input = document.createElement('input');
      input.id = 'clip'; input.value = 'abc';
      document.body.append(input); input.focus();
      window.__menuEvents = [];`);
    await keys(id, 'ctrl+a', 'ctrl+x');
    expect(await session.run('return document.getElementById("clip").value;')).toBe('');
    await keys(id, 'ctrl+v', 'ctrl+v');
    expect(await session.run('return document.getElementById("clip").value;')).toBe('abcabc');
    await keys(id, 'ctrl+a', 'ctrl+c', 'End', 'ctrl+v');
    expect(await session.run('return document.getElementById("clip").value;')).toBe('abcabcabcabc');
    expect(await session.run('return window.__menuEvents;')).toEqual([]);
    await session.run('document.getElementById("clip").remove();');
  });
});

describe('restart', () => {
  it('starts the same program afresh when the page asks, keeping the window state', async () => {
    const home = makeHome();
    const session = await DesktopSession.start(home.env);
    let pid = '';
    let helpers: number[] = [];
    try {
      const id = await waitForWindow();
      pid = x('xdotool', 'getwindowpid', id);
      void session
        .run(
          `fetch('ipc://localhost/' + encodeURIComponent('process:restart'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });`,
        )
        .catch(() => {});
      // The window goes away with the old program and comes back with the new.
      const end = Date.now() + 20_000;
      while (Date.now() < end && appWindows().length > 0) await sleep(50);
      expect(appWindows()).toEqual([]);
      const next = await waitForWindow();
      expect(x('xdotool', 'getwindowpid', next)).toBe(pid); // the same process, re-executed
      expect(readFileSync(join(home.env.XDG_CONFIG_HOME!, 'com.quillet.app', '.window-state.json'), 'utf8')).toContain('main');
      // The new program is no longer WebDriver's to end: quit it as a user.
      helpers = childProcesses(Number(pid));
      await keys(next, 'ctrl+q');
      await waitUntil('the restarted program to end', () => !processAlive(Number(pid)), 15_000);
    } finally {
      await session.close();
      // A program left running would take over every later start.
      if (pid) spawnSync('kill', ['-9', pid]);
      // Its engine helpers write their last records into the home on the way out.
      await waitUntil("the restarted program's helpers to end", () => !helpers.some(processAlive), 15_000);
      home.remove();
    }
  });
});

describe('web data', () => {
  it('keeps an IndexedDB record from one run to the next', async () => {
    const home = makeHome();
    try {
      let session = await DesktopSession.start(home.env);
      await session.runAsync(`
        const db = await new Promise((ok, fail) => {
          const r = indexedDB.open('e2e-check', 1);
          r.onupgradeneeded = () => r.result.createObjectStore('kv');
          r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error);
        });
        await new Promise((ok, fail) => {
          const tx = db.transaction('kv', 'readwrite');
          tx.objectStore('kv').put('written in run one', 'k');
          tx.oncomplete = ok; tx.onerror = () => fail(tx.error);
        });
        db.close();`);
      const id = await waitForWindow();
      await keys(id, 'ctrl+q');
      await session.waitForExit();
      await session.close();

      session = await DesktopSession.start(home.env);
      const value = await session.runAsync<string>(`
        const db = await new Promise((ok, fail) => {
          const r = indexedDB.open('e2e-check', 1);
          r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error);
        });
        return await new Promise((ok, fail) => {
          const g = db.transaction('kv').objectStore('kv').get('k');
          g.onsuccess = () => ok(g.result); g.onerror = () => fail(g.error);
        });`);
      expect(value).toBe('written in run one');
      expect(readFileSync(join(home.env.XDG_CONFIG_HOME!, 'com.quillet.app', '.window-state.json'), 'utf8')).toContain('main');
      await session.close();
    } finally {
      home.remove();
    }
  });
});
