// The open notebook in the real app window, used as a person would: from
// the shelf to a cover to the book, typing past the last page with real key
// presses, turning by keys, joining back across a turn and finding every
// word again after a restart. Screenshots of a spread and of a turn caught
// mid-animation go to build/screenshots/ for a look.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DesktopSession, ensureWindowManager, makeHome, sleep, waitForWindow, x } from './desktop-harness';

const SHOTS = resolve('build/screenshots');
const KEY = { Enter: '\uE007', Backspace: '\uE003', Left: '\uE012', Right: '\uE014', Control: '\uE009', Home: '\uE011' } as const;

let wm: ReturnType<typeof ensureWindowManager> = null;
const home = makeHome();
let session: DesktopSession;

beforeAll(() => {
  wm = ensureWindowManager();
  mkdirSync(SHOTS, { recursive: true });
});
afterAll(async () => {
  await session?.close();
  wm?.kill();
  home.remove();
});

async function press(...values: string[]): Promise<void> {
  const actions = values.flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  await session.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.command('DELETE', '/actions');
}

async function chord(mod: string, key: string): Promise<void> {
  const actions = [
    { type: 'keyDown', value: mod },
    { type: 'keyDown', value: key },
    { type: 'keyUp', value: key },
    { type: 'keyUp', value: mod },
  ];
  await session.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.command('DELETE', '/actions');
}

async function click(selector: string): Promise<void> {
  await session.waitFor(`!!document.querySelector(${JSON.stringify(selector)})`);
  const found = (await session.command('POST', '/element', { using: 'css selector', value: selector })) as Record<string, string>;
  await session.command('POST', `/element/${Object.values(found)[0]}/click`, {});
}

const pageInfo = () => session.run<string>(`return document.querySelector('.page-info')?.textContent ?? '';`);
const halfText = (side: 'left' | 'right') =>
  session.run<string[]>(`return [...document.querySelectorAll('.half.${side} .ProseMirror > *')].map((b) => b.textContent);`);

/** The spread settled: no turn running, both editors mounted, everything saved. */
async function settled(info: string): Promise<void> {
  await session.waitFor(
    `document.querySelector('.page-info')?.textContent === ${JSON.stringify(info)} && !document.querySelector('.flipper') &&
     document.querySelectorAll('.half .ProseMirror').length === 2 && document.querySelector('.save-state')?.textContent === 'Saved'`,
    20_000,
  );
  await sleep(900);
}

/** Each stored page's blocks as text, by page number, read from the app's own database. */
const storedBlocks = () =>
  session.runAsync<string[][]>(
    `const db = await new Promise((ok, fail) => { const r = indexedDB.open('quillet'); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
     const all = await new Promise((ok) => { const q = db.transaction('pages').objectStore('pages').getAll(); q.onsuccess = () => ok(q.result); });
     db.close();
     const nb = all[0].notebookId;
     return all.filter((p) => p.notebookId === nb).sort((a, b) => a.pageNumber - b.pageNumber).map((p) => {
       const doc = new DOMParser().parseFromString(p.contentHTML || '', 'text/html');
       return [...doc.body.children].map((b) => b.textContent);
     });`,
  );

/** Where the caret stands: the side of its page, its block's index and the text before it in that block. */
const caret = () =>
  session.run<{ side: string; block: number; before: string } | null>(
    `const sel = getSelection();
     if (!sel || sel.rangeCount === 0) return null;
     const node = sel.focusNode;
     const el = node.nodeType === 1 ? node : node.parentElement;
     const pm = el && el.closest('.ProseMirror');
     if (!pm || !pm.contains(document.activeElement) && document.activeElement !== pm) return null;
     const block = [...pm.children].find((b) => b.contains(node));
     const r = document.createRange();
     r.setStart(block, 0);
     r.setEnd(node, sel.focusOffset);
     return { side: pm.closest('.half').classList.contains('left') ? 'left' : 'right', block: [...pm.children].indexOf(block), before: r.toString() };`,
  );

const SENTENCE = 'the quick brown fox jumps over the lazy dog and keeps on running far away';

describe('an open notebook in the app window', () => {
  it('writes past the last page onto a new spread, turns, joins back and keeps every word', async () => {
    session = await DesktopSession.start(home.env);
    await session.command('POST', '/window/rect', { width: 1400, height: 960 }).catch(() => undefined);
    await session.waitFor(`!!document.querySelector('.home')`);

    // A new notebook from the shelf, its cover, then the book.
    await click('.mini-cover.new');
    await click('.modal input');
    const input = (await session.command('POST', '/element', { using: 'css selector', value: '.modal input' })) as Record<string, string>;
    await session.command('POST', `/element/${Object.values(input)[0]}/value`, { text: 'Field notes' + KEY.Enter });
    await session.waitFor(`!!document.querySelector('.cover-stage')`);
    await click('.cover-open');
    await settled('Page 1–2 / 2');
    expect(await session.run(`return document.querySelector('.top-bar .link-btn').textContent;`)).toBe('← Field notes');

    // Words on both pages, the right page nearly full, typed as a person types.
    await click('.half.left .ProseMirror');
    await press(...'A first page with a few words on it.');
    await click('.half.right .ProseMirror');
    for (let i = 1; i <= 17; i++) await press(...`Line ${i} of the second page.`, KEY.Enter);
    await settled('Page 1–2 / 2');
    x('import', '-window', await waitForWindow(), join(SHOTS, 'notebook-spread.png'));

    // Words typed past the bottom of the right page go on to a new spread.
    const typed: string[] = [];
    for (const word of Array.from({ length: 6 }, () => SENTENCE.split(' ')).flat()) {
      if ((await pageInfo()) !== 'Page 1–2 / 2') break;
      await press(...word, ' ');
      typed.push(word);
    }
    await settled('Page 3–4 / 4');
    await press(...'END');
    await sleep(600);
    const left = await halfText('left');
    const page2 = (await storedBlocks())[1];
    const lastOfPage2 = page2[page2.length - 1];
    expect(await session.run(`return document.querySelector('.page-number')?.textContent;`)).toBe('3');
    expect(lastOfPage2).not.toContain('END');
    // The carried words and the typed ones continue the sentence on page 3, the caret after them.
    const streamed = `${lastOfPage2.trimEnd()} ${left[0]}`.replace(/\s+/g, ' ');
    expect(streamed).toBe(`${typed.join(' ')} END`);
    expect(await caret()).toEqual({ side: 'left', block: 0, before: left[0] });

    // Backspace at the start of page 3 turns back and joins from page 2.
    await chord(KEY.Control, KEY.Home);
    await press(KEY.Backspace);
    await settled('Page 1–2 / 4');
    expect((await caret())?.side).toBe('right');

    // Arrow keys outside the text turn both ways; a turn caught mid-animation.
    await click('.page-info');
    await press(KEY.Right);
    await sleep(250);
    const midTurn = await session.run<boolean>(`return !!document.querySelector('.flipper.next .face.front .page');`);
    x('import', '-window', await waitForWindow(), join(SHOTS, 'notebook-turn.png'));
    expect(midTurn).toBe(true);
    await settled('Page 3–4 / 4');
    await press(KEY.Left);
    await settled('Page 1–2 / 4');

    const before = { left: await halfText('left'), right: await halfText('right') };
    await click('.page-info');
    await press(KEY.Right);
    await settled('Page 3–4 / 4');
    const page3 = await halfText('left');

    // Close, quit, start again: every word on its page, the book on the spread last shown.
    await click('.top-bar .link-btn');
    await session.waitFor(`!!document.querySelector('.cover-stage')`);
    await session.close();
    session = await DesktopSession.start(home.env);
    await session.waitFor(`!!document.querySelector('.home')`);
    await click('.mini-cover:not(.new)');
    await click('.cover-open');
    await settled('Page 3–4 / 4');
    expect(await halfText('left')).toEqual(page3);
    await click('.page-info');
    await press(KEY.Left);
    await settled('Page 1–2 / 4');
    expect({ left: await halfText('left'), right: await halfText('right') }).toEqual(before);
  }, 240_000);
});
