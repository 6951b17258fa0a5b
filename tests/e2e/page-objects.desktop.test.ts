// Placed objects and ink in the real app's window and engine (WebKitGTK):
// the objects test host (fixtures/objects-host), served on loopback, is put
// into the window by the test executable's start-page hook and driven with
// WebDriver pointer actions. A picture moved and a stroke drawn must still be
// there after the app is closed and started again on the same data. The
// app's own notebook view will host these pages later.
import { writeFileSync } from 'node:fs';
import type { Server } from 'node:http';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildObjectsHost, serveWebBuild } from './browser-harness';
import { DesktopSession, NEXT_FRAME, REMOTE_TEST_BINARY, ensureWindowManager, makeHome, sleep } from './desktop-harness';

const APP = REMOTE_TEST_BINARY;
const HOST_DIST = resolve('build/objects-host-webkit');

let served: { url: string; server: Server };
let session: DesktopSession | undefined;
const home = makeHome();
let wm: ReturnType<typeof ensureWindowManager> = null;

function command<T>(method: string, path: string, payload?: unknown): Promise<T> {
  return session!.command(method, path, payload) as Promise<T>;
}

/** Calls a method of the host page's `__host` with JSON arguments. */
function host<T = unknown>(method: string, ...args: unknown[]): Promise<T> {
  return session!.runAsync<T>(`return await window.__host[args[0]](...args[1]);`, method, args);
}

async function start(): Promise<void> {
  session = await DesktopSession.start({ ...home.env, QUILLET_TEST_START_URL: `${served.url}index.html` }, { binary: APP });
  await command('POST', '/window/rect', { width: 1500, height: 1000 }).catch(() => undefined);
  const end = Date.now() + 20_000;
  while (
    !(await session.run<boolean>(
      `return document.querySelectorAll('.page .ProseMirror').length === 2 && !!window.__host && window.__host.ready();`,
    ))
  ) {
    if (Date.now() > end) throw new Error('the objects host did not show its pages');
    await sleep(150);
  }
}

/** Viewport point of page unit (x, y) on page i. */
async function at(i: number, x: number, y: number): Promise<{ x: number; y: number }> {
  return session!.run(
    `const id = window.__host.pageIds()[arguments[0]];
     const r = document.querySelector('.page[data-page-id="' + id + '"]').getBoundingClientRect();
     return { x: Math.round(r.left + arguments[1]), y: Math.round(r.top + arguments[2]) };`,
    i,
    x,
    y,
  );
}

/** Presses at the first point, moves through the others and lets go, as a mouse does. */
async function gesture(points: { x: number; y: number }[]): Promise<void> {
  const [first, ...rest] = points;
  const actions = [
    { type: 'pointerMove', x: first.x, y: first.y, origin: 'viewport', duration: 0 },
    { type: 'pointerDown', button: 0 },
    ...rest.map((p) => ({ type: 'pointerMove', x: p.x, y: p.y, origin: 'viewport', duration: 150 })),
    { type: 'pointerUp', button: 0 },
  ];
  await command('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
  await command('DELETE', '/actions');
}

async function until<T>(fn: () => Promise<T>, ok: (v: T) => boolean, ms = 8000): Promise<T> {
  const end = Date.now() + ms;
  let v = await fn();
  while (!ok(v) && Date.now() < end) {
    await sleep(100);
    v = await fn();
  }
  return v;
}

type Objects = { images: { id: string; x: number; y: number }[]; shapes: unknown[]; hasInk: boolean };

beforeAll(async () => {
  await buildObjectsHost(HOST_DIST);
  served = await serveWebBuild(HOST_DIST);
  wm = ensureWindowManager();
}, 180_000);

afterAll(async () => {
  await session?.close();
  wm?.kill();
  served?.server.close();
  home.remove();
});

describe('placed objects and ink in WebKitGTK', () => {
  it('keeps a moved picture and a drawn stroke over closing and starting the app again', async () => {
    await start();
    const id = await host<string>('addImage', 0, { x: 100, y: 100, width: 200, height: 120 });
    await session!.waitFor(`document.querySelector('.placed-image img')`);
    await gesture([await at(0, 200, 160), await at(0, 260, 200), await at(0, 320, 240)]);
    const moved = (
      await until(
        () => host<Objects>('objects', 0),
        (v) => v.images[0]?.x !== 100,
      )
    ).images[0];
    expect([moved.id, moved.x, moved.y]).toEqual([id, 220, 180]);

    await host('setPen', { tool: 'pen', size: 3, color: '#aa0000' });
    await gesture([await at(1, 100, 500), await at(1, 200, 500), await at(1, 300, 500)]);
    expect(
      await until(
        () => host<number>('inkAlpha', 1, 400, 1000),
        (a) => a > 0,
      ),
    ).toBe(255);
    await host('setPen', { tool: 'off' });
    await host('addShape', 1, { kind: 'star', x: 330, y: 140, width: 140, height: 130, rotation: 20, color: '#2a5db0' });
    await host('addShape', 1, { kind: 'note', x: 90, y: 160, text: 'Buy ink\nCall Mara' });
    await until(
      () => host<string>('saveState'),
      (s) => s === 'saved',
    );
    await session!.runAsync(NEXT_FRAME);
    const shot = await command<string>('GET', '/screenshot');
    writeFileSync(resolve('build/objects-webkit.png'), Buffer.from(shot, 'base64'));

    await session!.close();
    session = undefined;
    await start();
    const back = await host<Objects>('objects', 0);
    expect(back.images.map((i) => [i.id, i.x, i.y])).toEqual([[id, 220, 180]]);
    await session!.waitFor(`[...document.querySelectorAll('canvas.ink-layer')].every((c) => c.dataset.ready === 'true')`);
    expect(await host('canvasAlpha', 1, 400, 1000)).toBe(255);
    expect(await host('canvasAlpha', 1, 400, 1020)).toBe(0);
    const box = await session!.run<{ left: number; top: number }>(
      `const r = document.querySelector('.placed-image').getBoundingClientRect(); return { left: r.left, top: r.top };`,
    );
    const page = await at(0, 0, 0);
    expect([Math.round(box.left - page.x), Math.round(box.top - page.y)]).toEqual([220, 180]);
  }, 180_000);
});
