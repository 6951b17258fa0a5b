// Calls on one file keep the order the page sent them in, through the real
// channel: a large body takes the web view long to hand over, and a small
// call sent after it must not land first.
import { mkdirSync, readFileSync } from 'node:fs';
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
});
