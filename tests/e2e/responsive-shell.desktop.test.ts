// The window keeps taking keys while the page's calls wait: on a 200 MiB
// read and write, and on a keyring whose unlock prompt nobody answers.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, rmSync, statSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { echoesBetween, READ_THEN_WRITE, TYPING_FIELD, typeUntilDone } from '../../scripts/key-echo.mjs';
import { CALL_IN_PAGE, DesktopSession, ensureWindowManager, makeHome, waitForWindow, x } from './desktop-harness';

const MIB = 1024 * 1024;
const BIG = 200 * MIB;

let wm: ReturnType<typeof ensureWindowManager> = null;
beforeAll(() => {
  wm = ensureWindowManager();
});
afterAll(() => wm?.kill());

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
    await session.run(TYPING_FIELD);
  }, 120_000);
  afterAll(async () => {
    await session?.close();
    home.remove();
  });

  it('keeps echoing keys while read_diary reads and write_file_at writes 200 MiB', async () => {
    const target = join(folder, 'Written.diary');
    await session.run(READ_THEN_WRITE, folder, 'Big one.diary', target, BIG);
    const { bursts, result, steps } = await typeUntilDone<{ read: unknown; write: unknown }>((script) => session.run(script), id);
    expect(result.read).toEqual({ ok: true, bytes: BIG }); // the text itself, not a JSON string
    expect(result.write).toEqual({ ok: true, value: null });
    expect(statSync(target).size).toBe(BIG);
    // Keys typed while a call runs are echoed while it runs, not held until
    // it ends. How long the longest wait is, is a bench figure.
    expect({
      whileReading: echoesBetween(bursts, steps.read, steps.write) > 0,
      whileWriting: echoesBetween(bursts, steps.write, steps.end) > 0,
    }).toEqual({ whileReading: true, whileWriting: true });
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
  });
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

    // Other calls are answered while the secret call waits on the prompt.
    expect(await call('list_diaries', { dir: home.dir })).toEqual({ ok: true, value: [] });
    expect(await call('event:listen', { event: 'x' })).toMatchObject({ ok: true });
    expect(await session.run('return window.__secret;')).toBeNull();

    for (const prompt of prompts()) x('xdotool', 'windowactivate', '--sync', prompt, 'key', 'Escape');
    await session.waitFor('window.__secret !== undefined && window.__secret !== null', 20_000);
    expect(await session.run('return window.__secret;')).toEqual({
      ok: false,
      value: "Could not read the system keychain: Couldn't access platform secure storage: the keyring is locked",
    });
  });
});
