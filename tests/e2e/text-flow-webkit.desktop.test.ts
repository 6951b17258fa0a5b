// The main paths of the text flow again in the real app's window and engine
// (WebKitGTK): the flow test host (fixtures/flow-host), served on loopback,
// is put into the window by the test executable's start-page hook and driven
// through WebKitWebDriver with real key presses. The app's own notebook view
// will host these pages later.
import type { Server } from 'node:http';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildFlowHost, serveWebBuild } from './browser-harness';
import { letters, random, sentence, words } from './flow-text';
import { DesktopSession, REMOTE_TEST_BINARY, ensureWindowManager, makeHome, sleep } from './desktop-harness';

const APP = REMOTE_TEST_BINARY;
const HOST_DIST = resolve('build/flow-host-webkit');
const KEY = { Backspace: '\uE003', Enter: '\uE007' } as const;

let served: { url: string; server: Server };
let session: DesktopSession | undefined;
const home = makeHome();

function command<T>(method: string, path: string, payload?: unknown): Promise<T> {
  return session!.command(method, path, payload) as Promise<T>;
}

/** Runs `body` (an async function body) in the page; `args` arrive as `args`. */
function inPage<T>(body: string, ...args: unknown[]): Promise<T> {
  return session!.runAsync<T>(body, ...args);
}

/** Presses keys as the user does: each character or named key down and up. */
async function type(text: string): Promise<void> {
  const actions = [...text].flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  await command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await command('DELETE', '/actions');
}

/** Waits until the flow has settled (see the host's `settle`); a flow that never comes to rest fails the test. */
async function settle(): Promise<void> {
  if (await inPage<boolean>(`return await window.__host.settle(20000);`)) return;
  throw new Error(
    `the flow did not settle within 20 s: ${JSON.stringify(await inPage(`return [window.__host.htmls(), window.__host.writes()];`))}`,
  );
}

/** Waits until the save state reads "Saved": every change typed so far is stored. */
async function allSaved(): Promise<void> {
  const end = Date.now() + 20_000;
  while ((await inPage<string>(`return window.__host.saveState();`)) !== 'saved') {
    if (Date.now() > end) throw new Error('the pages were not saved within 20 s');
    await sleep(150);
  }
}

async function open(): Promise<void> {
  await command('POST', '/url', { url: `${served.url}index.html?fresh=${Date.now()}` });
  const end = Date.now() + 20_000;
  while (!(await inPage<boolean>(`return document.querySelectorAll('.page .ProseMirror').length >= 3 && !!window.__host;`))) {
    if (Date.now() > end) throw new Error('the flow host did not show its pages');
    await sleep(150);
  }
  await inPage(`await document.fonts.ready;`);
}

const stream = () =>
  inPage<{ text: string; caret: { from: number } | null; pageEnds: number[]; misplacedCont: number }>(`return window.__host.stream();`);
const place = (index: number, at: number, until?: number) =>
  inPage(`window.__host.place(args[0], args[1], args[2] ?? undefined);`, index, at, until ?? null);
const htmls = () => inPage<string[]>(`return window.__host.htmls();`);

/** As in the Chromium test: the pull-back check covers the pages that got shorter. */
async function checkInvariants(step: string, pulled: number[] = [0, 1, 2]): Promise<void> {
  const s = await stream();
  expect(s.misplacedCont, `${step}: only first blocks continue`).toBe(0);
  for (const over of await inPage<number[]>(`return window.__host.overflowBy();`))
    expect(over, `${step}: within the limit`).toBeLessThanOrEqual(0.5);
  for (const i of pulled)
    expect(await inPage<boolean>(`return window.__host.nextWordFits(args[0]);`, i), `${step}: page ${i + 1} full`).toBe(false);
}

let wm: ReturnType<typeof ensureWindowManager> = null;

beforeAll(async () => {
  await buildFlowHost(HOST_DIST);
  served = await serveWebBuild(HOST_DIST);
  wm = ensureWindowManager();
  session = await DesktopSession.start({ ...home.env, QUILLET_TEST_START_URL: served.url }, { binary: APP });
  await command('POST', '/window/rect', { width: 1900, height: 1000 }).catch(() => undefined);
}, 180_000);

afterAll(async () => {
  await session?.close();
  wm?.kill();
  served?.server.close();
  home.remove();
});

describe('text flow in WebKitGTK', () => {
  it('types on to the next page with the caret, pulls back on delete, joins on Backspace and keeps it over a reload', async () => {
    await open();
    const filler = Array.from(
      { length: 150 },
      (_, i) => ['ink', 'paper', 'river', 'quiet', 'lantern', 'maple', 'harbor'][(i * 5) % 7],
    ).join(' ');
    await place(0, 1);
    await inPage(
      `const d = new DataTransfer(); d.setData('text/plain', args[0]);
      document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: d, bubbles: true, cancelable: true }));`,
      filler,
    );
    await settle();
    await checkInvariants('paste');
    expect(words((await stream()).text)).toBe(words(filler));

    // Typing at the end of page 1 until the words go on to page 2, and the caret with them.
    const before = await stream();
    await place(0, 1);
    const typed = ' velvet sparrow orbit meadow cedar amber tide velvet sparrow orbit meadow cedar amber tide ';
    await type(typed);
    await settle();
    await checkInvariants('typing');
    let now = await stream();
    expect(words(now.text)).toBe(words(before.text.slice(0, before.pageEnds[0]) + typed + before.text.slice(before.pageEnds[0])));
    expect(now.caret!.from).toBe(before.pageEnds[0] + typed.length);
    const focusedPage = await inPage<string | undefined>(`return document.activeElement.closest('.page')?.dataset.pageId;`);
    const pages = await inPage<{ id: string }[]>(`return window.__host.pages();`);
    expect(focusedPage).not.toBe(pages[0].id);

    // Deleting the start of page 1 pulls words back from page 2.
    const page2 = (await htmls())[1];
    await place(0, 0, 0.1);
    await type(KEY.Backspace);
    await settle();
    await checkInvariants('delete');
    expect((await htmls())[1]).not.toBe(page2);

    // Backspace at the start of page 3, which holds words of its own: they come back while they fit.
    await place(2, 1);
    await type(`${KEY.Enter}own words`);
    await settle();
    const withOwn = await stream();
    await place(2, 0);
    await type(KEY.Backspace);
    await settle();
    await checkInvariants('join');
    now = await stream();
    expect(words(now.text).replace(/\n/g, ' ')).toBe(words(withOwn.text).replace(/\n/g, ' '));

    // Saved and read back.
    await allSaved();
    await settle();
    const saved = await stream();
    await open();
    await settle();
    expect(words((await stream()).text)).toBe(words(saved.text));
  }, 180_000);

  it('keeps the flow invariants through a seeded random run of real key presses', async () => {
    await open();
    // QUILLET_FLOW_SEED explores other runs; the default seed is the one kept green.
    const rnd = random(Number(process.env.QUILLET_FLOW_SEED ?? 20261216));
    await place(0, 1);
    await inPage(
      `const d = new DataTransfer(); d.setData('text/plain', args[0]);
      document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: d, bubbles: true, cancelable: true }));`,
      sentence(rnd, 260),
    );
    await settle();
    await checkInvariants('start', []);
    let model = (await stream()).text;
    for (let step = 0; step < 40; step++) {
      const target = Math.floor(rnd() * 3);
      const op = rnd();
      const at = rnd();
      if (op < 0.12 && target > 0) {
        await place(target, 0);
        const before = await stream();
        const end = before.pageEnds[target - 1];
        const allowed = [letters(model)];
        if (before.pageEnds[target] === end) allowed.push(letters(before.text.slice(0, end - 1) + before.text.slice(end)));
        await type(KEY.Backspace);
        await settle();
        await checkInvariants(`${step} join ${target + 1}`, [target - 1]);
        const after = (await stream()).text;
        expect(allowed, `${step} join ${target + 1}`).toContain(letters(after));
        model = after;
        continue;
      }
      await place(target, at);
      const caret = (await stream()).caret!;
      let label: string;
      const inserting = op < 0.6;
      if (op < 0.45) {
        const text = `${sentence(rnd, 1 + Math.floor(rnd() * 6))} `;
        label = `type ${JSON.stringify(text)} on page ${target + 1}`;
        await type(text);
        model = model.slice(0, caret.from) + text + model.slice(caret.from);
      } else if (op < 0.6) {
        label = `Enter on page ${target + 1}`;
        await type(KEY.Enter);
        model = model.slice(0, caret.from) + '\n' + model.slice(caret.from);
      } else if (op < 0.85) {
        label = `delete a range on page ${target + 1}`;
        await place(target, at, Math.min(1, at + rnd() * 0.3));
        const range = (await stream()).caret! as { from: number; to: number };
        if (range.from === range.to) continue;
        await type(KEY.Backspace);
        model = model.slice(0, range.from) + model.slice(range.to);
      } else {
        label = `Backspace on page ${target + 1}`;
        // At a page start Backspace is a join, which has its own step.
        if (await inPage<boolean>(`return window.__host.atPageStart(args[0]);`, target)) continue;
        await type(KEY.Backspace);
        model = model.slice(0, caret.from - 1) + model.slice(caret.from);
      }
      await settle();
      await checkInvariants(`${step} ${label}`, inserting ? [] : [target]);
      const now = (await stream()).text;
      expect(letters(now), `${step} ${label}`).toBe(letters(model));
      model = now;
    }
  }, 240_000);
});
