// Drives the real quillet binary under X: either through WebKitWebDriver
// (for what happens in the page) or as a plain process (for what happens to
// the window), with xdotool/wmctrl acting as the user at the keyboard.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { PAGE_CALL } from '../../scripts/page-call.mjs';

export const BINARY = resolve(process.env.QUILLET_BINARY ?? 'build/native/quillet');
/** The app with a test hook that can start it on a page of another origin. */
export const REMOTE_TEST_BINARY = resolve('build/native/quillet-remote-test');

/** In-page source of a call over the channel, as the interface makes it. */
export const CALL_IN_PAGE = PAGE_CALL;
export const WINDOW_TITLE = 'Vellora: Quillet';

/** In-page source that waits until the page has drawn a frame after everything done so far. */
export const NEXT_FRAME = `
await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));`;

/** In-page source that opens the app's own database as `db`, beside the page's own connection. */
// The app opens its database after its first paint. Opened here before it
// exists, the database would be made empty, without the app's stores, so
// this waits until the app has made it; an open then waits behind the app's
// own upgrade.
export const OPEN_DATABASE_IN_PAGE = `for (const end = Date.now() + 30000; !(await indexedDB.databases()).some((d) => d.name === 'quillet'); ) {
    if (Date.now() > end) throw new Error('the app made no database');
    await new Promise((r) => setTimeout(r, 50));
  }
  const db = await new Promise((ok, fail) => {
  const r = indexedDB.open('quillet'); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });`;

/** A PNG picture of this size, white where transparent is not wanted, with filled boxes [x, y, width, height, colour]. */
export type PngSpec = { png: { width: number; height: number; background?: string; boxes: [number, number, number, number, string][] } };

/** The PNG blob that `seedDatabase` draws in the page in place of `spec` (pictures and ink cannot travel as JSON). */
export const png = (width: number, height: number, boxes: PngSpec['png']['boxes'], background?: string): Blob =>
  ({ png: { width, height, background, boxes } }) as PngSpec as unknown as Blob;

/**
 * Puts notebook and page records straight into the app's database. No write
 * hook of the page hears them; a reload shows them on the shelf. A value
 * made by `png` is stored as the picture it describes.
 */
export function seedDatabase(session: DesktopSession, notebooks: object[], pages: object[]): Promise<void> {
  return session.runAsync(
    `${OPEN_DATABASE_IN_PAGE}
     const drawn = async (value) => {
       if (Array.isArray(value)) return Promise.all(value.map(drawn));
       if (value === null || typeof value !== 'object') return value;
       if (value.png) {
         const { width, height, background, boxes } = value.png;
         const canvas = Object.assign(document.createElement('canvas'), { width, height });
         const g = canvas.getContext('2d');
         if (background) { g.fillStyle = background; g.fillRect(0, 0, width, height); }
         for (const [x, y, w, h, colour] of boxes) { g.fillStyle = colour; g.fillRect(x, y, w, h); }
         return new Promise((ok) => canvas.toBlob(ok, 'image/png'));
       }
       const out = {};
       for (const [k, v] of Object.entries(value)) out[k] = await drawn(v);
       return out;
     };
     args[0] = await drawn(args[0]);
     args[1] = await drawn(args[1]);
     const tx = db.transaction(['notebooks', 'pages'], 'readwrite');
     for (const n of args[0]) tx.objectStore('notebooks').put(n);
     for (const pg of args[1]) tx.objectStore('pages').put(pg);
     await new Promise((ok, fail) => { tx.oncomplete = ok; tx.onerror = () => fail(tx.error); });
     db.close();`,
    notebooks,
    pages,
  );
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * Waits in the page until every timer of at most `ms` that the page had set
 * (the app's own delayed jobs) has fired: a page runs its timers in the
 * order they fall due, so one set now for `ms` fires after them. The frames
 * first let effects of the last render set theirs. The jobs those timers
 * start may still be running.
 */
export function pastPageTimers(session: DesktopSession, ms: number): Promise<unknown> {
  return session.runAsync(`${NEXT_FRAME} await new Promise((done) => setTimeout(done, ${ms}));`);
}

/** Polls `holds` until it is true, failing with `what` after `timeoutMs`. */
export async function waitUntil(what: string, holds: () => boolean | Promise<boolean>, timeoutMs = 20_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (!(await holds())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/** A private home for one test: its own configuration and web data. */
export function makeHome(): { dir: string; env: NodeJS.ProcessEnv; remove(): void } {
  const dir = mkdtempSync(join(tmpdir(), 'quillet-e2e-'));
  const env = {
    ...process.env,
    XDG_CONFIG_HOME: join(dir, 'config'),
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_CACHE_HOME: join(dir, 'cache'),
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    GDK_BACKEND: 'x11',
    // Outside addresses go through a proxy port that refuses at once: the
    // update check 5 s after start then fails at once, silently, whether
    // or not this machine reaches the internet, and no test depends on the
    // real feed. The stand-in servers on this machine are reached directly.
    http_proxy: 'http://127.0.0.1:9',
    https_proxy: 'http://127.0.0.1:9',
    no_proxy: '127.0.0.1,localhost',
  };
  // The app's engine helpers can still be writing their last records for a
  // moment after its window is gone: a folder that fills again is tried again.
  return { dir, env, remove: () => rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }) };
}

export function x(cmd: string, ...args: string[]): string {
  const r = spawnSync(cmd, args, { encoding: 'utf8', timeout: 20_000 });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed: ${r.stderr || r.status}`);
  return r.stdout.trim();
}

/** The X window ids whose title is the app's (none when it is not shown). */
export function appWindows(): string[] {
  const r = spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${WINDOW_TITLE}$`], { encoding: 'utf8' });
  return r.stdout.split('\n').filter(Boolean);
}

/** Waits for an app window, one that `mine` accepts when given. */
export async function waitForWindow(timeoutMs = 60_000, mine: (id: string) => boolean = () => true): Promise<string> {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const ids = appWindows().filter(mine);
    if (ids.length) return ids[0];
    await sleep(150);
  }
  throw new Error('the app window did not appear');
}

export type Geometry = { x: number; y: number; width: number; height: number };

/** Client-area geometry as X reports it. */
export function geometry(id: string): Geometry {
  const out = x('xdotool', 'getwindowgeometry', '--shell', id);
  const v = Object.fromEntries(out.split('\n').map((l) => l.split('=')));
  return { x: Number(v.X), y: Number(v.Y), width: Number(v.WIDTH), height: Number(v.HEIGHT) };
}

export function isMaximized(id: string): boolean {
  const state = x('xprop', '-id', id, '_NET_WM_STATE');
  return state.includes('_NET_WM_STATE_MAXIMIZED_VERT') && state.includes('_NET_WM_STATE_MAXIMIZED_HORZ');
}

/** The ids of the windows of exactly this title on screen (dialogs of the app). */
export function shownWindows(title: string): string[] {
  const r = spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { encoding: 'utf8' });
  return r.stdout.split('\n').filter(Boolean);
}

/** The titles of the named windows on screen, to say in an error what covered what. */
export function shownWindowTitles(): string[] {
  return shownWindows('.+').map((id) => spawnSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).stdout.trim());
}

/** Is a window of exactly this title on screen (a dialog of the app)? */
export function dialogShown(title: string): boolean {
  return shownWindows(title).length > 0;
}

/** Waits for a window of exactly this title and answers its id, once it had a moment to take keys. */
export async function waitForDialog(title: string, timeoutMs = 15_000): Promise<string> {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const ids = shownWindows(title);
    if (ids.length) {
      await sleep(400);
      // A window of that title that went away in the meantime was not the one to answer.
      if (shownWindows(title).includes(ids[0])) return ids[0];
      continue;
    }
    await sleep(150);
  }
  throw new Error(`no "${title}" dialog appeared`);
}

/** Types `path` into the GTK file chooser titled `title` once it shows, and presses Return until it closes. */
export async function chooseFileInChooser(title: string, path: string): Promise<void> {
  const dialog = await waitForDialog(title);
  x('xdotool', 'windowactivate', '--sync', dialog);
  x('xdotool', 'key', '--clearmodifiers', 'ctrl+l');
  await sleep(200);
  x('xdotool', 'type', '--delay', '20', path);
  // The location field may first take Return for its completion, so Return
  // goes again while the dialog stays. The pause before it lets the field's
  // completion catch up with the typing: GTK shows nothing of that to X.
  for (let tries = 0; tries < 3 && dialogShown(title); tries++) {
    await sleep(600);
    x('xdotool', 'key', '--clearmodifiers', 'Return');
    const end = Date.now() + 1500;
    while (dialogShown(title) && Date.now() < end) await sleep(100);
  }
}

/** Types keys into the app window as the user would. */
export async function keys(id: string, ...combos: string[]): Promise<void> {
  x('xdotool', 'windowactivate', '--sync', id);
  for (const c of combos) {
    x('xdotool', 'key', '--clearmodifiers', c);
    await sleep(120);
  }
}

/**
 * The process groups of every app this file started: each app, or the
 * WebDriver that starts one, leads its own group, which holds the app and
 * what it starts. A start still going when its hook gave up leaves no
 * session to close, and an app left running would take every later start of
 * the stream over (one instance per user), so the e2e setup ends every group
 * once the file's own clean-up has run.
 */
const appGroups = new Set<number>();

/** Spawns a process as the leader of its own group, and remembers the group. */
function spawnGroup(command: string, args: string[], options: Parameters<typeof spawn>[2]): ChildProcess {
  const child = spawn(command, args, { ...options, detached: true });
  if (child.pid) appGroups.add(child.pid);
  return child;
}

/** Ends whatever is left of every app this file started. */
export function endLeftoverApps(): void {
  for (const group of appGroups) {
    try {
      process.kill(-group, 'SIGKILL');
    } catch {
      /* the group is gone */
    }
  }
  appGroups.clear();
}

export type AppProcess = { child: ChildProcess; exited: Promise<{ code: number | null; stderr: string }> };

/** Starts the binary itself, as `make run` does. */
export function launch(env: NodeJS.ProcessEnv, args: string[] = [], binary = BINARY): AppProcess {
  const child = spawnGroup(binary, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr!.on('data', (d) => (stderr += d));
  const exited = new Promise<{ code: number | null; stderr: string }>((res) => child.on('exit', (code) => res({ code, stderr })));
  return { child, exited };
}

/** Quits through the app menu's key, so the shell's exit handling runs. */
export async function quit(app: AppProcess, id: string): Promise<number | null> {
  await keys(id, 'ctrl+q');
  const result = await Promise.race([app.exited, sleep(15_000).then(() => null)]);
  if (!result) {
    app.child.kill('SIGKILL');
    throw new Error('the app did not quit');
  }
  return result.code;
}

/**
 * The fields of a process's /proc stat after its name (state, parent,
 * group, ...), or null once it is gone. The name may hold spaces and
 * brackets, so the fields start after its last ")".
 */
function procStat(pid: number | string): string[] | null {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  } catch {
    return null;
  }
}

/** The processes on this machine whose stat fields pass `test`. */
function processesWhere(test: (fields: string[]) => boolean): number[] {
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((entry) => {
      const fields = procStat(entry);
      return fields !== null && test(fields);
    })
    .map(Number);
}

/** The processes whose parent is `pid` (the engine's helpers of an app). */
export function childProcesses(pid: number): number[] {
  return processesWhere(([, parent]) => Number(parent) === pid);
}

/** The live processes of process group `group`. */
function groupMembers(group: number): number[] {
  return processesWhere(([state, , pgrp]) => Number(pgrp) === group && state !== 'Z');
}

/** Is this process still running? Gone once its entry is reaped or left as a zombie. */
export function processAlive(pid: number): boolean {
  const fields = procStat(pid);
  return fields !== null && fields[0] !== 'Z';
}

async function freePort(): Promise<number> {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const port = (srv.address() as { port: number }).port;
      srv.close(() => res(port));
    });
    srv.on('error', rej);
  });
}

/** A WebDriver session on the real app. */
export class DesktopSession {
  /** The app's process, ended on close if WebDriver left it running. */
  private pid = 0;
  /** The X window of this session's app (another profile's app may show one too). */
  window = '';

  private constructor(
    private driver: ChildProcess,
    private base: string,
    readonly id: string,
  ) {}

  static async start(env: NodeJS.ProcessEnv, options: { binary?: string; args?: string[] } = {}): Promise<DesktopSession> {
    const port = await freePort();
    const driver = spawnGroup('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
    const base = `http://127.0.0.1:${port}`;
    const end = Date.now() + 15_000;
    for (;;) {
      try {
        const r = await fetch(`${base}/status`);
        if (r.ok) break;
      } catch {
        /* not listening yet */
      }
      if (Date.now() > end) throw new Error('WebKitWebDriver did not start');
      await sleep(100);
    }
    const r = await fetch(`${base}/session`, {
      method: 'POST',
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: {
            'webkitgtk:browserOptions': {
              binary: options.binary ?? BINARY,
              args: ['--automation', ...(options.args ?? [])],
            },
          },
        },
      }),
    });
    const body = (await r.json()) as { value: { sessionId?: string; message?: string } };
    if (!body.value.sessionId) {
      driver.kill();
      throw new Error(`no WebDriver session: ${body.value.message}`);
    }
    const session = new DesktopSession(driver, base, body.value.sessionId);
    await session.waitFor('document.readyState === "complete" && !!document.querySelector("#root")');
    // The app is WebDriver's own child: that tells its window from another profile's.
    const parentOf = (pid: string) => readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.split(' ')[1];
    session.window = await waitForWindow(20_000, (id) => {
      const pid = spawnSync('xdotool', ['getwindowpid', id], { encoding: 'utf8' }).stdout.trim();
      try {
        return pid !== '' && parentOf(pid) === String(driver.pid);
      } catch {
        return false;
      }
    });
    session.pid = Number(x('xdotool', 'getwindowpid', session.window));
    return session;
  }

  /** Sends one WebDriver command of this session and answers its value. */
  async command(method: string, path: string, payload?: unknown): Promise<unknown> {
    const r = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      body: payload === undefined ? undefined : JSON.stringify(payload),
    });
    const body = (await r.json()) as { value: unknown };
    if (!r.ok) throw new Error(`WebDriver ${path}: ${JSON.stringify(body.value)}`);
    return body.value;
  }

  /** Runs a function body in the page and answers its return value. */
  run<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.command('POST', '/execute/sync', { script, args }) as Promise<T>;
  }

  /** Runs an async function body (awaits its returned promise). */
  runAsync<T>(body: string, ...args: unknown[]): Promise<T> {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: typeof e === 'string' ? e : String(e && e.message || e) }));`;
    return (this.command('POST', '/execute/async', { script, args }) as Promise<{ ok: boolean; v: T; e: string }>).then((r) => {
      if (!r.ok) throw new Error(r.e);
      return r.v;
    });
  }

  async waitFor(expression: string, timeoutMs = 20_000): Promise<void> {
    const end = Date.now() + timeoutMs;
    for (;;) {
      try {
        if (await this.run<boolean>(`return !!(${expression});`)) return;
      } catch {
        /* page still loading */
      }
      if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
      await sleep(150);
    }
  }

  /** Ends the app at once with SIGKILL, as a crash or a power cut would, and waits until it is gone. */
  async killApp(): Promise<void> {
    const pid = this.pid;
    this.pid = 0;
    process.kill(pid, 'SIGKILL');
    await waitUntil('the app to end after SIGKILL', () => !processAlive(pid), 10_000);
  }

  /** Waits until the app's process has ended by itself (a quit), reaped or left as a zombie. */
  async waitForExit(timeoutMs = 20_000): Promise<void> {
    const pid = this.pid;
    await waitUntil('the app to quit', () => !processAlive(pid), timeoutMs);
    this.pid = 0;
  }

  async close(): Promise<void> {
    try {
      await this.command('DELETE', '');
    } catch {
      /* the app may have quit already */
    }
    this.driver.kill();
    // A copy left running would take every later start over (one instance
    // per user), so it does not outlive its test.
    if (this.pid > 0) {
      try {
        process.kill(this.pid, 'SIGKILL');
      } catch {
        /* already gone */
      }
    }
    // The engine's helpers outlive the app for a moment, and the next start's
    // would open the same stored pages while these still hold them.
    const group = this.driver.pid;
    if (!group) return;
    const ended = () => groupMembers(group).length === 0;
    try {
      await waitUntil('the app and its engine helpers to end', ended, 10_000);
    } catch {
      process.kill(-group, 'SIGKILL');
      await waitUntil('the app and its engine helpers to end after SIGKILL', ended, 5_000);
    }
  }
}

let startedWindowManager: ChildProcess | null = null;

/** Has this process ended? Read from /proc, since a waiting loop that blocks the event loop never sees 'exit'. */
function hasEnded(pid: number | undefined): boolean {
  return pid === undefined || !processAlive(pid);
}

/** Starts openbox, its messages (which it prints on standard output) kept in a file of its own. */
function startOpenbox(): { wm: ChildProcess; said: string } {
  const said = join(mkdtempSync(join(tmpdir(), 'quillet-wm-')), 'output');
  const out = openSync(said, 'w');
  // --replace: a manager that is still ending can hold the screen for a
  // moment after it stops answering, and a plain start would give up at once.
  const wm = spawn('openbox', ['--replace'], { stdio: ['ignore', out, out] });
  closeSync(out);
  wm.once('exit', () => rmSync(dirname(said), { recursive: true, force: true }));
  return { wm, said };
}

/** Is a window manager running? Tests of maximize and limits need one. */
export function ensureWindowManager(): ChildProcess | null {
  const probe = spawnSync('wmctrl', ['-m'], { encoding: 'utf8' });
  if (probe.status === 0) return null;
  let { wm, said } = startOpenbox();
  startedWindowManager = wm;
  // Running once it answers as the screen's window manager.
  const end = Date.now() + 20_000;
  while (spawnSync('wmctrl', ['-m']).status !== 0) {
    const ended = hasEnded(wm.pid);
    const last = ended ? readFileSync(said, 'utf8').trim() : '';
    if (Date.now() > end) throw new Error(`the window manager did not start${last ? `: ${last}` : ''}`);
    // Now and then openbox is refused the display at once ("Failed to open
    // the display") while every other client gets it: it starts again.
    if (ended) {
      console.warn(`openbox ended at start (${last}); starting it again`);
      ({ wm, said } = startOpenbox());
      startedWindowManager = wm;
    }
    spawnSync('sleep', ['0.05']);
  }
  return wm;
}

/** Ends the window manager this file started, and waits until it has let go of the screen. */
export async function endWindowManager(): Promise<void> {
  const wm = startedWindowManager;
  startedWindowManager = null;
  if (!wm || wm.exitCode !== null || wm.signalCode !== null) return;
  const gone = new Promise((res) => wm.once('exit', res));
  wm.kill();
  await gone;
}
