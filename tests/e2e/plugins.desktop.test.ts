// The shell's plug-in commands and the channel, in the real app: full
// screen, the link opener and its click rule, the Save dialog, deep links
// into the running instance, and a foreign page refused everything.
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  BINARY,
  CALL_IN_PAGE,
  DesktopSession,
  REMOTE_TEST_BINARY,
  appWindows,
  ensureWindowManager,
  makeHome,
  waitForDialog,
  waitForWindow,
  x,
} from './desktop-harness';
import { answerSaveDialog, cancelSaveDialog } from './gtk-chooser';

let wm: ReturnType<typeof ensureWindowManager> = null;
beforeAll(() => {
  wm = ensureWindowManager();
});
afterAll(() => wm?.kill());

/** A handler for web and mail addresses that only writes down what it got. */
function installRecorder(home: ReturnType<typeof makeHome>): string {
  const log = join(home.dir, 'opened.log');
  const script = join(home.dir, 'record.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  const apps = join(home.env.XDG_DATA_HOME!, 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, 'recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/mailto;inode/directory;\n`,
  );
  mkdirSync(home.env.XDG_CONFIG_HOME!, { recursive: true });
  writeFileSync(
    join(home.env.XDG_CONFIG_HOME!, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=recorder.desktop\nx-scheme-handler/http=recorder.desktop\nx-scheme-handler/mailto=recorder.desktop\ninode/directory=recorder.desktop\n',
  );
  return log;
}

const opened = (log: string) => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);

describe('in the app window', () => {
  const home = makeHome();
  let log: string;
  let session: DesktopSession;
  let id: string;

  beforeAll(async () => {
    log = installRecorder(home);
    session = await DesktopSession.start(home.env, { args: ['quillet://open/first-notebook'] });
    id = await waitForWindow();
  });
  afterAll(async () => {
    await session?.close();
    home.remove();
  });

  const call = (name: string, args?: unknown) =>
    session.runAsync<{ ok: boolean; value: unknown }>(`${CALL_IN_PAGE}\nreturn call(args[0], args[1]);`, name, args);

  it('switches full screen from the page and reads it back', async () => {
    expect(await call('window:set_fullscreen', { fullscreen: true })).toEqual({ ok: true, value: null });
    await expect.poll(async () => (await call('window:is_fullscreen')).value, { timeout: 20_000 }).toBe(true);
    expect(x('xprop', '-id', id, '_NET_WM_STATE')).toContain('_NET_WM_STATE_FULLSCREEN');
    await call('window:set_fullscreen', { fullscreen: false });
    await expect.poll(async () => (await call('window:is_fullscreen')).value, { timeout: 20_000 }).toBe(false);
  });

  it('refuses what is not granted and answers unknown names with the not-found text', async () => {
    for (const key of ['dialog:message', 'process:exit', 'app:default_window_icon', 'fs:write_file']) {
      expect(await call(key)).toEqual({ ok: false, value: `Command ${key} not allowed by ACL` });
    }
    expect(await call('window:title')).toEqual({ ok: false, value: 'Command window:title not found' });
    expect(await call('read_diary ')).toEqual({ ok: false, value: 'Command read_diary  not found' });
    // An application command answers from the start page without any grant.
    expect(await call('folder_bookmark_create', { path: '/tmp' })).toEqual({ ok: true, value: '' });
    expect(await call('read_diary', { dir: '/tmp' })).toEqual({
      ok: false,
      value: 'invalid args `name` for command `read_diary`: command read_diary missing required key name',
    });
  });

  it('carries raw bytes with percent-encoded headers, and bare error sentences back', async () => {
    const file = join(home.dir, 'Reise nach Köln – 1.PDF');
    const write = (headers: Record<string, string>, bytes: number[]) =>
      session.runAsync<{ ok: boolean; value: unknown }>(
        `${CALL_IN_PAGE}\nreturn call('write_file_at', new Uint8Array(args[1]), args[0], 'application/octet-stream');`,
        headers,
        bytes,
      );
    expect(await write({ 'x-path': encodeURIComponent(file) }, [37, 80, 68, 70, 0, 255])).toEqual({ ok: true, value: null });
    expect([...readFileSync(file)]).toEqual([37, 80, 68, 70, 0, 255]);
    expect(await write({ 'x-path': encodeURIComponent(join(home.dir, 'notes.txt')) }, [1])).toEqual({
      ok: false,
      value: 'Only .diary and .pdf files can be written.',
    });
    expect(await write({}, [])).toEqual({ ok: false, value: 'Missing file path' });
    const listing = await call('list_diaries', { dir: home.dir });
    expect(listing).toEqual({ ok: true, value: [] });
  });

  it('answers the links the app was started with', async () => {
    expect(await call('deep-link:get_current')).toEqual({ ok: true, value: ['quillet://open/first-notebook'] });
    const entry = join(home.env.XDG_DATA_HOME!, 'applications', 'com.quillet.app.desktop');
    expect(readFileSync(entry, 'utf8')).toContain('MimeType=x-scheme-handler/quillet;');
    expect(spawnSync('desktop-file-validate', [entry]).status).toBe(0);
  });

  it('hands a link given to a second start to the running page, with no second window', async () => {
    await session.run(`window.__links = []; window.__quillet.listen('deep-link://new-url', (p) => window.__links.push(p));`);
    const second = spawnSync(BINARY, ['quillet://open/abc-123'], { env: home.env, timeout: 20_000 });
    expect(second.status).toBe(0);
    await session.waitFor('window.__links.length === 1');
    expect(await session.run('return window.__links;')).toEqual([['quillet://open/abc-123']]);
    expect(appWindows()).toHaveLength(1);
  });

  it('opens web and mail addresses with the system and refuses others', async () => {
    expect(await call('opener:open_url', { url: 'https://example.com/a?b=1' })).toEqual({ ok: true, value: null });
    expect(await call('opener:open_url', { url: 'file:///etc/passwd' })).toEqual({
      ok: false,
      value: 'Not allowed to open url file:///etc/passwd',
    });
    await expect.poll(() => opened(log), { timeout: 20_000 }).toEqual(['https://example.com/a?b=1']);
  });

  it('reveals a file by opening its folder when no file manager answers on the bus', async () => {
    const inner = join(home.dir, 'a folder', 'Notes 1.diary');
    mkdirSync(join(home.dir, 'a folder'));
    writeFileSync(inner, '{}');
    const before = opened(log).length;
    expect(await call('opener:reveal_item_in_dir', { path: inner })).toEqual({ ok: true, value: null });
    await expect.poll(() => opened(log).slice(before), { timeout: 20_000 }).toEqual([join(home.dir, 'a folder')]);
    const missing = await call('opener:reveal_item_in_dir', { path: join(home.dir, 'gone') });
    expect(missing.ok).toBe(false);
  });

  it('sends a _blank web link click to the system, but not with Alt or for a file: link', async () => {
    const click = (href: string, init: Record<string, unknown>) =>
      session.run(
        `const a = document.createElement('a'); a.href = arguments[0]; a.target = '_blank'; a.textContent = 'link';
         document.body.append(a);
         a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...arguments[1] }));
         a.remove();`,
        href,
        init,
      );
    const before = opened(log).length;
    await click('https://example.org/clicked', {});
    await expect.poll(() => opened(log).slice(before), { timeout: 20_000 }).toEqual(['https://example.org/clicked']);
    await click('https://example.org/with-alt', { altKey: true });
    await click('file:///etc/hosts', {});
    await click('mailto:someone@example.org', { metaKey: true });
    // A link that does open, clicked after the three, shows they had their turn.
    await click('https://example.org/after', {});
    await expect.poll(() => opened(log).length - before, { timeout: 20_000 }).toBeGreaterThanOrEqual(2);
    expect(opened(log).slice(before)).toEqual(['https://example.org/clicked', 'https://example.org/after']);
    expect(await session.run('return location.href;')).toBe('app://localhost/index.html');
  });

  it('answers the Save dialog with the chosen path, the extension added once, and null when cancelled', async () => {
    const folder = join(home.dir, 'saved here');
    mkdirSync(folder);
    // A name typed with the extension, in any case, keeps it as it is.
    for (const [typed, answered] of [
      ['Trip', 'Trip.pdf'],
      ['Tide tables.pdf', 'Tide tables.pdf'],
      ['Log.PDF', 'Log.PDF'],
    ]) {
      await session.run(`${CALL_IN_PAGE}
        window.__save = null;
        call('dialog:save', { defaultPath: 'My notes.pdf', filters: [{ name: 'pdf', extensions: ['pdf'] }] })
          .then((r) => { window.__save = r; });`);
      await answerSaveDialog({ path: join(folder, typed) });
      await session.waitFor('window.__save !== null');
      expect(await session.run('return window.__save;')).toEqual({ ok: true, value: join(folder, answered) });
    }

    await session.run(`${CALL_IN_PAGE}
      window.__save = null;
      call('dialog:save', { defaultPath: 'Other', filters: [] }).then((r) => { window.__save = r; });`);
    await cancelSaveDialog();
    await session.waitFor('window.__save !== null');
    expect(await session.run('return window.__save;')).toEqual({ ok: true, value: null });
  });

  it('asks before answering a name whose added extension names a file that exists', async () => {
    const folder = join(home.dir, 'replace here');
    mkdirSync(folder);
    const existing = join(folder, 'Trip.pdf');
    writeFileSync(existing, 'keep me');
    const save = async () => {
      await session.run(`${CALL_IN_PAGE}
        window.__save = null;
        call('dialog:save', { defaultPath: 'x', filters: [{ name: 'pdf', extensions: ['pdf'] }] })
          .then((r) => { window.__save = r; });`);
      await answerSaveDialog({ path: join(folder, 'Trip') });
      return waitForDialog('Replace File');
    };

    let ask = await save();
    x('xdotool', 'windowactivate', '--sync', ask);
    x('xdotool', 'key', '--clearmodifiers', 'Escape');
    await session.waitFor('window.__save !== null');
    expect(await session.run('return window.__save;')).toEqual({ ok: true, value: null });

    ask = await save();
    x('xdotool', 'windowactivate', '--sync', ask);
    x('xdotool', 'key', '--clearmodifiers', 'Return');
    await session.waitFor('window.__save !== null');
    expect(await session.run('return window.__save;')).toEqual({ ok: true, value: existing });
    expect(readFileSync(existing, 'utf8')).toBe('keep me');
  });
});

describe('a page of another origin in the window', () => {
  const home = makeHome();
  let server: Server;
  let session: DesktopSession;
  const target = join(home.dir, 'should-not-exist.pdf');

  beforeAll(async () => {
    server = createServer((_req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<!doctype html><title>elsewhere</title><div id="root"></div>');
    });
    await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
    const { port } = server.address() as { port: number };
    session = await DesktopSession.start(
      { ...home.env, QUILLET_TEST_START_URL: `http://127.0.0.1:${port}/` },
      { binary: REMOTE_TEST_BINARY },
    );
  });
  afterAll(async () => {
    await session?.close();
    server?.close();
    home.remove();
  });

  it('gets no shell emitter and changes nothing through the channel', async () => {
    expect(await session.run('return location.protocol;')).toBe('http:');
    expect(await session.run('return "__quillet" in window;')).toBe(false);
    // A simple request reaches the shell without a preflight; the shell
    // refuses it by origin. The write needs a preflight, which fails.
    await session.runAsync(
      `const post = (name, init) => fetch('ipc://localhost/' + encodeURIComponent(name), { method: 'POST', ...init }).catch(() => null);
       await post('window:set_fullscreen', { headers: { 'Content-Type': 'text/plain' }, body: '{"fullscreen":true}' });
       await post('write_file_at', { headers: { 'Content-Type': 'application/octet-stream', 'x-path': encodeURIComponent(args[0]) }, body: new Uint8Array([37, 80, 68, 70]) });
       await post('write_file_at', { headers: { 'Content-Type': 'text/plain' }, body: 'x' });`,
      target,
    );
    // Every request has its answer; a window request made before them
    // reaches the window manager before this activation returns.
    const id = await waitForWindow();
    x('xdotool', 'windowactivate', '--sync', id);
    expect(x('xprop', '-id', id, '_NET_WM_STATE')).not.toContain('FULLSCREEN');
    expect(existsSync(target)).toBe(false);
  });
});
