// Calls on one file keep the order the page sent them in, through the real
// channel: a large body takes the web view long to hand over, and a small
// call sent after it must not land first.
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CALL_IN_PAGE, DesktopSession, makeHome } from './desktop-harness';

const MIB = 1024 * 1024;

describe('calls on one file', () => {
  const home = makeHome();
  const folder = join(home.dir, 'Notebooks');
  let session: DesktopSession;

  beforeAll(async () => {
    mkdirSync(folder);
    session = await DesktopSession.start(home.env);
  });
  afterAll(async () => {
    await session?.close();
    home.remove();
  });

  it('land in the order they were sent, a large write before a small one, and reads see the writes before them', async () => {
    const name = 'Ordered – Reihenfolge.diary';
    const target = join(folder, name);
    // None is awaited before the next is sent, as the folder sync and a Save may do.
    await session.run(
      `${CALL_IN_PAGE}
       window.__order = undefined;
       const [dir, name, path, size] = arguments;
       const header = { 'x-path': encodeURIComponent(path) };
       const raw = 'application/octet-stream';
       const large = call('write_file_at', new Uint8Array(size).fill(97), header, raw);
       const readLarge = call('read_diary', { dir, name }).then((r) =>
         r.ok ? { ok: true, length: r.value.length, allA: /^a*$/.test(r.value) } : r);
       const small = call('write_file_at', new TextEncoder().encode('small'), header, raw);
       const readSmall = call('read_diary', { dir, name });
       Promise.all([large, readLarge, small, readSmall]).then(
         (r) => (window.__order = r),
         (e) => (window.__order = String(e)));`,
      folder,
      name,
      target,
      96 * MIB,
    );
    await session.waitFor('window.__order !== undefined', 180_000);
    expect(await session.run('return window.__order;')).toEqual([
      { ok: true, value: null },
      { ok: true, length: 96 * MIB, allA: true },
      { ok: true, value: null },
      { ok: true, value: 'small' },
    ]);
    expect(readFileSync(target, 'utf8')).toBe('small');
  }, 240_000);

  // A large body crosses in parts; the call runs once, with all of them.
  it('refuses a body whose parts come out of turn, writes nothing of it, and lets the next call on the file run', async () => {
    const target = join(folder, 'Parts – Teile.diary');
    const answers = await session.run(
      `${CALL_IN_PAGE}
       const [path] = arguments;
       const headers = { 'Content-Type': 'application/octet-stream', 'x-path': encodeURIComponent(path), 'x-quillet-upload': 'out-of-turn' };
       const answer = async (r) => [r.status, await r.text()];
       const first = await answer(await post('write_file_at', new Uint8Array(10).fill(97), { ...headers, 'x-quillet-part': '0/3' }));
       const skipping = await answer(await post('write_file_at', new Uint8Array(10).fill(98), { ...headers, 'x-quillet-part': '2/3' }));
       const late = await answer(await post('write_file_at', new Uint8Array(10).fill(99), { ...headers, 'x-quillet-part': '1/3' }));
       return [first, skipping, late];`,
      target,
    );
    const broken = JSON.stringify('The request could not be read: its parts did not arrive in order.');
    expect(answers).toEqual([
      [200, 'null'],
      [400, broken],
      [400, broken],
    ]);
    expect(existsSync(target)).toBe(false);
    // The refused upload gave up its place: a write to the same file runs.
    expect(
      await session.run(
        `${CALL_IN_PAGE}
         return call('write_file_at', new TextEncoder().encode('after'), { 'x-path': encodeURIComponent(arguments[0]) }, 'application/octet-stream');`,
        target,
      ),
    ).toEqual({ ok: true, value: null });
    expect(readFileSync(target, 'utf8')).toBe('after');
  }, 120_000);
});
