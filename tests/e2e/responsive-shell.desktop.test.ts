// The window keeps taking keys while the page's calls wait: on a 200 MiB
// read and write, and on a keyring whose unlock prompt nobody answers.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, rmSync, statSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CALL_IN_PAGE, DesktopSession, ensureWindowManager, makeHome, waitForWindow, x } from './desktop-harness';

const MIB = 1024 * 1024;
const BIG = 200 * MIB;

let wm: ReturnType<typeof ensureWindowManager> = null;
beforeAll(() => {
  wm = ensureWindowManager();
});
afterAll(() => wm?.kill());

/** Puts a focused text field into the page that notes the time of every echo. */
async function typingField(session: DesktopSession): Promise<void> {
  await session.run(`
    const field = document.createElement('input');
    field.id = 'typing';
    field.style = 'position:fixed;top:8px;left:8px;z-index:99999;width:600px';
    document.body.append(field);
    window.__echoes = [];
    field.addEventListener('input', () => window.__echoes.push(performance.now()));
    field.focus();`);
}

/**
 * Types steadily into the window until the page's `window.__work` has
 * settled (WebDriver runs one command at a time, so the work is started
 * in the page and only looked at between bursts of keys); answers the
 * echo times of each burst and the work's result.
 */
async function typeUntilDone<T>(
  session: DesktopSession,
  windowId: string,
  limitMs = 300_000,
): Promise<{ bursts: number[][]; result: T; steps?: unknown }> {
  x('xdotool', 'windowactivate', '--sync', windowId);
  const end = Date.now() + limitMs;
  const bursts: number[][] = [];
  let seen = 0;
  for (;;) {
    // 40 keys 25 ms apart, as a fast typist would.
    spawnSync('xdotool', ['type', '--delay', '25', 'a'.repeat(40)], { timeout: 20_000 });
    const state = await session.run<{ done: boolean; result: T; echoes: number[]; steps?: unknown }>(
      'return { done: window.__work.done, result: window.__work.result, echoes: window.__echoes, steps: window.__work.steps };',
    );
    bursts.push(state.echoes.slice(seen));
    seen = state.echoes.length;
    if (state.done) return { bursts, result: state.result, steps: state.steps };
    if (Date.now() > end) throw new Error(`the calls did not end: ${JSON.stringify(state.steps)}`);
  }
}

/** When (page time) the longest wait ended. */
const worstGapAt = (bursts: number[][]) => {
  let worst = 0;
  let at = 0;
  for (const times of bursts) times.forEach((t, i) => i > 0 && t - times[i - 1] > worst && ((worst = t - times[i - 1]), (at = t)));
  return at;
};

/** The longest wait between two echoes of one burst of keys. */
const largestGap = (bursts: number[][]) =>
  Math.max(0, ...bursts.map((times) => times.slice(1).reduce((most, t, i) => Math.max(most, t - times[i]), 0)));

describe('while a call waits on the disk', () => {
  const home = makeHome();
  let session: DesktopSession;
  let id: string;
  let folder: string;

  beforeAll(async () => {
    folder = join(home.dir, 'Notebooks');
    mkdirSync(folder);
    // A valid notebook file of the largest size that is read: 200 MiB of text.
    const fd = openSync(join(folder, 'Big one.diary'), 'w');
    const chunk = Buffer.alloc(MIB, 'a');
    for (let i = 0; i < BIG / MIB; i++) writeSync(fd, chunk);
    closeSync(fd);
    session = await DesktopSession.start(home.env);
    id = await waitForWindow();
    await typingField(session);
  }, 120_000);
  afterAll(async () => {
    await session?.close();
    home.remove();
  });

  it('keeps echoing keys while read_diary reads and write_file_at writes 200 MiB', async () => {
    const target = join(folder, 'Written.diary');
    // The page's own share of the work (making 200 MiB, taking the answer
    // in) is kept small, so the gaps measure the window, not the page.
    await session.run('window.__payload = new Uint8Array(arguments[0]).fill(98);', BIG);
    await session.run(
      `${CALL_IN_PAGE}
       window.__echoes = [];
       window.__work = { done: false, steps: [] };
       const step = (what) => window.__work.steps.push([what, Math.round(performance.now())]);
       (async () => {
         step('start');
         const raw = await fetch('ipc://localhost/read_diary', { method: 'POST', headers: { 'Content-Type': 'application/json' },
           body: JSON.stringify({ dir: arguments[0], name: 'Big one.diary' }) });
         step('read answered');
         const reader = raw.body.getReader();
         let bytes = 0;
         for (let chunk = await reader.read(); !chunk.done; chunk = await reader.read()) bytes += chunk.value.byteLength;
         const read = { ok: raw.ok, bytes };
         step('read body');
         const write = await call('write_file_at', window.__payload,
           { 'x-path': encodeURIComponent(arguments[1]) }, 'application/octet-stream');
         step('written');
         return { read, write };
       })().then((result) => { window.__payload = null; window.__work = { done: true, result, steps: window.__work.steps }; },
                 (e) => (window.__work = { done: true, result: String(e), steps: window.__work.steps }));`,
      folder,
      target,
    );
    const { bursts, result, steps } = await typeUntilDone<{ read: unknown; write: unknown }>(session, id);
    expect(result.read).toEqual({ ok: true, bytes: BIG }); // the text itself, not a JSON string
    expect(result.write).toEqual({ ok: true, value: null });
    expect(statSync(target).size).toBe(BIG);
    const gap = largestGap(bursts);
    const echoes = bursts.flat().length;
    console.log(
      `typing during a 200 MiB read and write: ${echoes} echoes in ${bursts.length} bursts, largest gap ${gap.toFixed(0)} ms at ${worstGapAt(bursts).toFixed(0)}; steps ${JSON.stringify(steps)}`,
    );
    expect(echoes).toBeGreaterThan(20);
    // Generous, so a loaded machine does not make it flaky; the aim is far below.
    expect(gap).toBeLessThan(1000);
  }, 360_000);
});

/** A session bus of its own with an unlocked keyring in a throw-away folder. */
async function keyringBus(dir: string): Promise<{ bus: ChildProcess; env: NodeJS.ProcessEnv }> {
  const env = { ...process.env, XDG_DATA_HOME: dir, XDG_RUNTIME_DIR: dir };
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise<string>((res, rej) => {
    let out = '';
    bus.stdout!.on('data', (d) => {
      out += d;
      if (out.includes('\n')) res(out.split('\n')[0].trim());
    });
    bus.on('exit', () => rej(new Error('the test bus did not start')));
  });
  const busEnv = { ...env, DBUS_SESSION_BUS_ADDRESS: address };
  const daemon = spawnSync('sh', ['-c', 'printf pw | gnome-keyring-daemon --unlock --components=secrets'], {
    env: busEnv,
    timeout: 20_000,
  });
  if (daemon.status !== 0) throw new Error(`gnome-keyring-daemon: ${daemon.stderr}`);
  return { bus, env: busEnv };
}

function gdbus(env: NodeJS.ProcessEnv, method: string, ...args: string[]): string {
  const r = spawnSync(
    'gdbus',
    [
      'call',
      '--session',
      '--dest',
      'org.freedesktop.secrets',
      '--object-path',
      '/org/freedesktop/secrets',
      '--method',
      `org.freedesktop.Secret.Service.${method}`,
      ...args,
    ],
    { env, encoding: 'utf8', timeout: 20_000 },
  );
  if (r.status !== 0) throw new Error(`gdbus ${method}: ${r.stderr}`);
  return r.stdout;
}

describe('with a locked keyring whose unlock prompt nobody answers', () => {
  const home = makeHome();
  const keyringDir = mkdtempSync(join(tmpdir(), 'quillet-keyring-'));
  let bus: ChildProcess;
  let busEnv: NodeJS.ProcessEnv;
  let session: DesktopSession;

  beforeAll(async () => {
    ({ bus, env: busEnv } = await keyringBus(keyringDir));
    session = await DesktopSession.start({ ...home.env, DBUS_SESSION_BUS_ADDRESS: busEnv.DBUS_SESSION_BUS_ADDRESS });
    await waitForWindow();
  }, 60_000);
  afterAll(async () => {
    await session?.close();
    bus?.kill();
    home.remove();
    rmSync(keyringDir, { recursive: true, force: true });
  });

  const call = (name: string, args?: unknown) =>
    session.runAsync<{ ok: boolean; value: unknown }>(`${CALL_IN_PAGE}\nreturn call(args[0], args[1]);`, name, args);
  const prompts = () =>
    spawnSync('xdotool', ['search', '--onlyvisible', '--class', 'gcr-prompter'], { encoding: 'utf8' }).stdout.split('\n').filter(Boolean);

  it('keeps answering other calls and ends the secret call with the keyring sentence when the prompt is dismissed', async () => {
    expect(await call('secret_set', { name: 'drive-token', value: 'kept' })).toEqual({ ok: true, value: null });
    const collection = /'([^']+)'/.exec(gdbus(busEnv, 'ReadAlias', 'default'))![1];
    gdbus(busEnv, 'Lock', `['${collection}']`);

    await session.run(`${CALL_IN_PAGE}
      window.__secret = undefined;
      call('secret_get', { name: 'drive-token' }).then((r) => (window.__secret = r));`);
    // The keyring's own unlock prompt comes up and stays.
    await expect.poll(prompts, { timeout: 20_000, interval: 200 }).not.toEqual([]);

    const started = Date.now();
    expect(await call('list_diaries', { dir: home.dir })).toEqual({ ok: true, value: [] });
    expect(await call('event:listen', { event: 'x' })).toMatchObject({ ok: true });
    expect(Date.now() - started).toBeLessThan(2000);
    expect(await session.run('return window.__secret;')).toBeNull();

    for (const prompt of prompts()) x('xdotool', 'windowactivate', '--sync', prompt, 'key', 'Escape');
    await session.waitFor('window.__secret !== undefined && window.__secret !== null', 20_000);
    expect(await session.run('return window.__secret;')).toEqual({
      ok: false,
      value: "Could not read the system keychain: Couldn't access platform secure storage: the keyring is locked",
    });
  }, 90_000);
});
