// The updater in the real app: a local HTTPS feed (a certificate authority
// made here and trusted only by this run's test executable) offers a
// package signed with a key made here. The package is a small program that
// writes down that it ran, so the restart proves the new file started.
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildFixtureHost } from './browser-harness';
import { CALL_IN_PAGE, DesktopSession, makeHome, NEXT_FRAME, waitUntil, x } from './desktop-harness';
import { DiskFull } from './support/disk-full';

const UPDATE_TEST_BINARY = resolve('build/native/quillet-update-test');
const dir = mkdtempSync(join(tmpdir(), 'quillet-updates-'));
const at = (name: string) => join(dir, name);
const sha = (path: string) => createHash('sha256').update(readFileSync(path)).digest('hex');

function makeTestAuthority() {
  const run = (...args: string[]) => execFileSync('openssl', args, { cwd: dir, stdio: 'pipe' });
  run(
    'req',
    '-x509',
    '-newkey',
    'ec',
    '-pkeyopt',
    'ec_paramgen_curve:prime256v1',
    '-nodes',
    '-keyout',
    'ca.key',
    '-out',
    'ca.pem',
    '-days',
    '2',
    '-subj',
    '/CN=Quillet test authority',
    '-addext',
    'basicConstraints=critical,CA:TRUE',
    '-addext',
    'keyUsage=critical,keyCertSign',
  );
  run(
    'req',
    '-newkey',
    'ec',
    '-pkeyopt',
    'ec_paramgen_curve:prime256v1',
    '-nodes',
    '-keyout',
    'server.key',
    '-out',
    'server.csr',
    '-subj',
    '/CN=127.0.0.1',
  );
  writeFileSync(at('server.ext'), 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n');
  run(
    'x509',
    '-req',
    '-in',
    'server.csr',
    '-CA',
    'ca.pem',
    '-CAkey',
    'ca.key',
    '-CAcreateserial',
    '-out',
    'server.pem',
    '-days',
    '2',
    '-extfile',
    'server.ext',
  );
}

const PACKAGE = `#!/bin/sh\nprintf 'started %s\\n' "$*" > "$QUILLET_TEST_MARKER"\n`;

let server: Server;
let base = '';
let feed: Record<string, unknown> = {};
let feedDown = false;
let feedRequests = 0;
/** Set: the feed is this many bytes of blanks, sent without a length as fast as the reader takes them. */
let feedFlood = 0;
/** Bytes of the flooding feed that the reader took before it hung up. */
let floodTaken = 0;
let signature = '';
/** Lets the rest of the /slow package go, once the test has seen its first part arrive. */
let releaseSlow = () => {};

beforeAll(async () => {
  makeTestAuthority();
  execFileSync('minisign', ['-G', '-W', '-p', at('key.pub'), '-s', at('key.key')], { stdio: 'pipe' });
  writeFileSync(at('package'), PACKAGE);
  execFileSync('minisign', ['-S', '-s', at('key.key'), '-m', at('package'), '-t', 'quillet 1.0.10'], { stdio: 'pipe' });
  signature = Buffer.from(readFileSync(at('package.minisig'))).toString('base64');
  const tampered = PACKAGE.replace('started', 'hijack!');

  server = createServer({ key: readFileSync(at('server.key')), cert: readFileSync(at('server.pem')) }, (req, res) => {
    if (req.url === '/vellora/latest.json') {
      feedRequests++;
      if (feedDown) return void res.socket?.destroy();
      if (feedFlood) {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        floodTaken = 0;
        const chunk = Buffer.alloc(64 * 1024, ' ');
        const pour = () => {
          // Only what the reader has made room for is counted.
          while (floodTaken < feedFlood && !res.destroyed) {
            floodTaken += chunk.length;
            if (!res.write(chunk)) return void res.once('drain', pour);
          }
          res.end();
        };
        return pour();
      }
      res.writeHead(200, { 'Content-Type': 'application/json' });
      return void res.end(JSON.stringify(feed));
    }
    if (req.url === '/redirect') return void res.writeHead(302, { Location: 'http://127.0.0.1:9/package' }).end();
    if (req.url === '/truncated') {
      res.writeHead(200, { 'Content-Length': Buffer.byteLength(PACKAGE) });
      res.write(PACKAGE.slice(0, 20));
      return void setTimeout(() => res.socket?.destroy(), 50);
    }
    if (req.url === '/slow') {
      // The signed package's first quarter, then the rest once the test has
      // seen the dialog's percent step, so that step is there to be seen.
      res.writeHead(200, { 'Content-Length': Buffer.byteLength(PACKAGE) });
      const quarter = Math.ceil(PACKAGE.length / 4);
      res.write(PACKAGE.slice(0, quarter));
      releaseSlow = () => res.end(PACKAGE.slice(quarter));
      return;
    }
    const body = req.url === '/package' ? PACKAGE : req.url === '/tampered' ? tampered : null;
    if (body === null) return void res.writeHead(404).end();
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': Buffer.byteLength(body) });
    res.end(body);
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  base = `https://127.0.0.1:${(server.address() as { port: number }).port}`;
});

afterAll(() => {
  server?.close();
  rmSync(dir, { recursive: true, force: true });
});

const offer = (path: string, extra: Record<string, unknown> = {}) => ({
  version: '1.0.10',
  notes: 'Faster pages',
  pub_date: '2026-12-14T18:05:09Z',
  platforms: {
    'linux-x86_64': { url: path.startsWith('http') ? path : `${base}${path}`, signature },
    'linux-aarch64': { url: `${base}${path}`, signature },
  },
  ...extra,
});

/** Starts a copy of the update test executable that it may replace. */
async function startCopy(home: ReturnType<typeof makeHome>, marker: string, extra: NodeJS.ProcessEnv = {}) {
  const program = join(home.dir, 'app', 'quillet');
  mkdirSync(join(home.dir, 'app'), { recursive: true });
  copyFileSync(UPDATE_TEST_BINARY, program);
  chmodSync(program, 0o755);
  const session = await DesktopSession.start(
    {
      ...home.env,
      QUILLET_TEST_UPDATE_FEED: `${base}/vellora/latest.json`,
      QUILLET_TEST_UPDATE_PUBKEY: readFileSync(at('key.pub')).toString('base64'),
      QUILLET_TEST_UPDATE_CA: at('ca.pem'),
      QUILLET_TEST_MARKER: marker,
      ...extra,
    },
    { binary: program },
  );
  return { program, session };
}

/** Waits for the restarted package's marker line, whole: the shell creates the file before it writes it. */
async function waitForMarker(path: string, line: RegExp) {
  await expect.poll(() => (existsSync(path) ? readFileSync(path, 'utf8') : ''), { timeout: 20_000 }).toMatch(line);
}

describe('the updater plug-in in the app', () => {
  const home = makeHome();
  const marker = join(home.dir, 'restarted.txt');
  let program: string;
  let session: DesktopSession;

  beforeAll(async () => {
    feed = offer('/package');
    ({ program, session } = await startCopy(home, marker));
  });
  afterAll(async () => {
    await session?.close();
    home.remove();
  });

  const call = (name: string, args?: unknown) =>
    session.runAsync<{ ok: boolean; value: any }>(`${CALL_IN_PAGE}\nreturn call(args[0], args[1]);`, name, args);

  /**
   * Downloads and installs, collecting the progress events the page
   * receives; with `until`, also waits for that event, which may reach the
   * page after the answer.
   */
  const install = (rid: number, until?: string) =>
    session.runAsync<{ answer: { ok: boolean; value: unknown }; events: any[] }>(
      `${CALL_IN_PAGE}
       const events = [];
       await call('event:listen', { event: 'updater://download' });
       let seen = () => {};
       const stop = window.__quillet.listen('updater://download', (p) => { events.push(p); seen(); });
       const answer = await call('updater:download_and_install', { rid: args[0] });
       if (args[1]) await new Promise((r) => { seen = () => events.some((e) => e.event === args[1]) && r(); seen(); });
       stop();
       return { answer, events };`,
      rid,
      until,
    );

  it('offers a newer version from the feed, with the feed as read', async () => {
    const r = await call('updater:check');
    expect(r.ok).toBe(true);
    expect(r.value).toMatchObject({ version: '1.0.10', currentVersion: '1.0.9', body: 'Faster pages' });
    expect(r.value.rawJson.platforms['linux-x86_64'].signature).toBe(signature);

    feed = { ...offer('/package'), version: '1.0.9' };
    expect(await call('updater:check')).toEqual({ ok: true, value: null });
  });

  it('refuses an unreachable feed and a package that is not on https', async () => {
    feedDown = true;
    const down = await call('updater:check');
    feedDown = false;
    expect(down.ok).toBe(false);
    expect(down.value).toMatch(/^The update service could not be reached: /);

    feed = offer('http://127.0.0.1:9/package');
    expect(await call('updater:check')).toEqual({
      ok: false,
      value: "The update's address is not a secure (https) address.",
    });
  });

  it('stops reading a feed at its 1 MiB limit', async () => {
    feedFlood = 256 * 1024 * 1024;
    const flooded = await call('updater:check');
    feedFlood = 0;
    expect(flooded).toEqual({ ok: false, value: 'The update feed is too large.' });
    // The reader's limit and what the sockets buffer on the way, not the feed.
    expect(floodTaken).toBeLessThan(32 * 1024 * 1024);
  });

  it('refuses a tampered, a truncated and a redirected package and leaves the program as it was', async () => {
    const before = sha(program);
    feed = offer('/tampered');
    const { value } = await call('updater:check');
    // The signature is checked once the whole file is in.
    const { answer, events } = await install(value.id, 'Finished');
    expect(answer).toEqual({ ok: false, value: "The update's signature does not match the downloaded file." });
    expect(events.map((e) => e.event)).toContain('Progress');

    // The two-step form checks the signature at download; nothing is left to install.
    const second = (await call('updater:check')).value.id;
    expect(await call('updater:download', { rid: second })).toEqual({
      ok: false,
      value: "The update's signature does not match the downloaded file.",
    });
    expect(await call('updater:install', { rid: second })).toEqual({ ok: false, value: 'The update has not been downloaded.' });

    feed = offer('/truncated');
    const cut = await install((await call('updater:check')).value.id);
    expect(cut.answer.ok).toBe(false);
    expect(cut.answer.value).toMatch(/^The download (stopped|ended before the whole update arrived)/);

    feed = offer('/redirect');
    const moved = await install((await call('updater:check')).value.id);
    expect(moved.answer).toEqual({ ok: false, value: 'The update was redirected to an address that is not secure.' });
    expect(sha(program)).toBe(before);
  });

  it('installs the signed package with progress and restarts into it', async () => {
    feed = offer('/package');
    const { value } = await call('updater:check');
    const { answer, events } = await install(value.id, 'Finished');
    expect(answer).toEqual({ ok: true, value: null });
    const size = Buffer.byteLength(PACKAGE);
    expect(events[0]).toEqual({ id: value.id, event: 'Started', data: { contentLength: size } });
    const received = events.filter((e) => e.event === 'Progress').reduce((n, e) => n + e.data.chunkLength, 0);
    expect(received).toBe(size);
    expect(events.at(-1)).toMatchObject({ event: 'Finished' });
    expect(readFileSync(program, 'utf8')).toBe(PACKAGE);

    void call('process:restart').catch(() => {});
    await waitForMarker(marker, /^started .*--automation.*\n$/);
  });
});

describe('the Update dialog in the app', () => {
  const home = makeHome();
  const marker = join(home.dir, 'restarted.txt');
  const hostDir = resolve('build/update-app');
  const shots = resolve('build/screenshots');
  let program: string;
  let session: DesktopSession;

  beforeAll(async () => {
    await buildFixtureHost('update-app', hostDir);
    mkdirSync(shots, { recursive: true });
    feedDown = true;
    const asked = feedRequests;
    ({ program, session } = await startCopy(home, marker, { QUILLET_TEST_ASSET_DIR: hostDir }));
    await session.waitFor('!!window.updateApp');
    await session.runAsync('await window.updateApp.seed(["Trip", "Trip", "Été"]);');
    // The start's own check, 5 s after the page loads, is over before the tests remount the dialog.
    await waitUntil('the check at start', () => feedRequests > asked, 30_000);
  }, 180_000);
  afterAll(async () => {
    feedDown = false;
    await session?.close();
    home.remove();
  });

  const text = (selector: string) =>
    session.run<string | null>(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null;`);
  const click = (selector: string) => session.run(`document.querySelector(${JSON.stringify(selector)}).click();`);
  const button = (label: string) =>
    session.run(`[...document.querySelectorAll('.modal button')].find((b) => b.textContent === ${JSON.stringify(label)}).click();`);
  const manualCheck = () => session.run(`window.dispatchEvent(new Event('qv:check-updates'));`);
  const heading = () => text('.modal h2');
  const waitHeading = async (want: string | null) => {
    await expect.poll(heading, { timeout: 20_000 }).toBe(want);
  };
  const shot = (name: string) => x('import', '-window', 'root', join(shots, name));

  it('stays silent on an unreachable automatic check and says so on a manual one', async () => {
    const asked = feedRequests;
    await session.run('window.updateApp.remount();');
    await expect.poll(() => feedRequests, { timeout: 20_000 }).toBeGreaterThan(asked);
    // A check of the page's own, asked after the automatic one, answers after it.
    await session.runAsync(`${CALL_IN_PAGE}\nawait call('updater:check');${NEXT_FRAME}`);
    expect(await heading()).toBeNull();
    await manualCheck();
    await waitHeading('Updates');
    expect(await text('.modal .error-text')).toBe(
      'Vellora could not reach the update service just now. Please try again in a little while. Your app keeps working as it is.',
    );
    await button('Close');
    await waitHeading(null);
  });

  it('offers the update 5 s after start, Later puts it off, a manual check brings it back', async () => {
    feedDown = false;
    feed = offer('/package');
    await session.run('window.updateApp.remount();');
    await waitHeading('Update available');
    await shot('desktop-update-available.png');
    await button('Later');
    await waitHeading(null);
    const later = await session.run<string>('return localStorage.getItem("qv:update-later");');
    expect(JSON.parse(later).version).toBe('1.0.10');
    await manualCheck();
    await waitHeading('Update available');
  });

  it('keeps a required update up, and a tampered package fails with the install sentence', async () => {
    const before = sha(program);
    feed = offer('/tampered', { required: true });
    await manualCheck();
    await waitHeading('Update required');
    await click('.modal-backdrop');
    await session.runAsync(NEXT_FRAME);
    expect(await heading()).toBe('Update required');
    await button('Update now');
    await expect
      .poll(() => text('.modal .error-text'), { timeout: 15_000 })
      .toBe(
        "The update was not installed. Your notebooks were not changed. Please try again. Details: The update's signature does not match the downloaded file.",
      );
    await shot('desktop-update-failed.png');
    expect(sha(program)).toBe(before);
    // The safety copies of this attempt: one folder, one file per notebook.
    const root = join(home.env.XDG_DATA_HOME!, 'com.quillet.app', 'update-backups');
    const [stamp, ...others] = readdirSync(root);
    expect(others).toEqual([]);
    expect(stamp).toMatch(/^\d{8}T\d{6}-from-1\.0\.9$/);
    const files = readdirSync(join(root, stamp));
    expect(files).toHaveLength(3);
    expect(files.filter((f) => f.startsWith('Trip'))).toHaveLength(2);
    expect(JSON.parse(readFileSync(join(root, stamp, files[0]), 'utf8')).format).toBe('quillet-backup');
  });

  it('tries again with the signed package, with percent steps, and restarts into it', async () => {
    feed = offer('/slow', { required: true, notes: 'Faster pages, in parts' });
    await manualCheck();
    await expect.poll(() => text('.modal .update-notes'), { timeout: 10_000 }).toBe('Faster pages, in parts');
    await button('Try again');
    await expect.poll(() => text('[role=status]'), { timeout: 15_000 }).toMatch(/^Downloading the update… [1-9]\d%$/);
    expect(await text('.modal .btn.primary')).toBe('Updating…');
    await shot('desktop-update-installing.png');
    releaseSlow();
    await waitForMarker(marker, /^started .*\n$/);
    expect(readFileSync(program, 'utf8')).toBe(PACKAGE);
  });
});

describe('the Update dialog on a full disk', () => {
  const home = makeHome();
  const hostDir = resolve('build/update-app');
  const root = join(home.env.XDG_DATA_HOME!, 'com.quillet.app', 'update-backups');
  const earlier = join(root, '20261201T080000-from-1.0.8');
  const full = new DiskFull(root, join(home.dir, 'disk-is-full'), 100);
  let program: string;
  let session: DesktopSession;

  beforeAll(async () => {
    await buildFixtureHost('update-app', hostDir);
    mkdirSync(earlier, { recursive: true });
    writeFileSync(join(earlier, 'Trip-0a1b2c.diary'), 'the safety copy of an earlier update');
    ({ program, session } = await startCopy(home, join(home.dir, 'restarted.txt'), { QUILLET_TEST_ASSET_DIR: hostDir, ...full.env() }));
    await session.waitFor('!!window.updateApp');
    await session.runAsync('await window.updateApp.seed(["Trip", "Harbour"]);');
  }, 180_000);
  afterAll(async () => {
    await session?.close();
    home.remove();
  });

  const text = (selector: string) =>
    session.run<string | null>(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null;`);

  it('installs nothing when the safety copies do not fit, and keeps the earlier copies whole', async () => {
    const before = sha(program);
    full.fill();
    feed = offer('/package', { required: true });
    session.run(`window.dispatchEvent(new Event('qv:check-updates'));`);
    await expect.poll(() => text('.modal h2'), { timeout: 10_000 }).toBe('Update required');
    await session.run(`[...document.querySelectorAll('.modal button')].find((b) => b.textContent === 'Update now').click();`);
    await expect
      .poll(() => text('.modal .error-text'), { timeout: 15_000 })
      .toMatch(
        /^The update was not installed, because a safety copy of your notebooks could not be saved\. Your notebooks were not changed\. Check that the disk has free space, then choose Try again\. Details: Could not write .*: No space left on device \(os error 28\)$/,
      );
    expect(sha(program)).toBe(before);
    expect(readFileSync(join(earlier, 'Trip-0a1b2c.diary'), 'utf8')).toBe('the safety copy of an earlier update');
    // The attempt's own folder holds no cut copy.
    for (const stamp of readdirSync(root).filter((name) => name !== '20261201T080000-from-1.0.8')) {
      expect(readdirSync(join(root, stamp))).toEqual([]);
    }
    full.free();
  });
});
