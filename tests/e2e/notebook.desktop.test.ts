// The open notebook in the real app window, used as a person would: from
// the shelf to a cover to the book, typing past the last page with real key
// presses, turning by keys, joining back across a turn and finding every
// word again after a restart. Screenshots of a spread and of a turn caught
// mid-animation go to build/screenshots/ for a look.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DesktopSession, ensureWindowManager, makeHome, waitForWindow, x } from './desktop-harness';
import { BookWindow, KEY } from './notebook-window';

const SHOTS = resolve('build/screenshots');

let wm: ReturnType<typeof ensureWindowManager> = null;
const home = makeHome();
let session: DesktopSession;
let book: BookWindow;

beforeAll(() => {
  wm = ensureWindowManager();
  mkdirSync(SHOTS, { recursive: true });
});
afterAll(async () => {
  await session?.close();
  wm?.kill();
  home.remove();
});

const SENTENCE = 'the quick brown fox jumps over the lazy dog and keeps on running far away';

describe('an open notebook in the app window', () => {
  it('writes past the last page onto a new spread, turns, joins back and keeps every word', async () => {
    session = await DesktopSession.start(home.env);
    book = new BookWindow(session);
    await session.command('POST', '/window/rect', { width: 1400, height: 960 }).catch(() => undefined);

    // A new notebook from the shelf, its cover, then the book.
    await book.createAndOpen('Field notes');
    expect(await session.run(`return document.querySelector('.top-bar .link-btn').textContent;`)).toBe('← Field notes');

    // Words on both pages, the right page nearly full, typed as a person types.
    await book.click('.half.left .ProseMirror');
    await book.press(...'A first page with a few words on it.');
    await book.click('.half.right .ProseMirror');
    for (let i = 1; i <= 17; i++) await book.press(...`Line ${i} of the second page.`, KEY.Enter);
    await book.settled('Page 1–2 / 2');
    x('import', '-window', await waitForWindow(), join(SHOTS, 'notebook-spread.png'));

    // Words typed past the bottom of the right page go on to a new spread.
    const typed: string[] = [];
    for (const word of Array.from({ length: 6 }, () => SENTENCE.split(' ')).flat()) {
      if ((await book.pageInfo()) !== 'Page 1–2 / 2') break;
      await book.press(...word, ' ');
      typed.push(word);
    }
    await book.settled('Page 3–4 / 4');
    await book.press(...'END');
    await book.settled('Page 3–4 / 4');
    const left = await book.halfText('left');
    const page2 = (await book.storedBlocks())[1];
    const lastOfPage2 = page2[page2.length - 1];
    expect(await session.run(`return document.querySelector('.page-number')?.textContent;`)).toBe('3');
    expect(lastOfPage2).not.toContain('END');
    // The carried words and the typed ones continue the sentence on page 3, the caret after them.
    const streamed = `${lastOfPage2.trimEnd()} ${left[0]}`.replace(/\s+/g, ' ');
    expect(streamed).toBe(`${typed.join(' ')} END`);
    expect(await book.caret()).toEqual({ side: 'left', block: 0, before: left[0] });

    // Backspace at the start of page 3 turns back and joins from page 2.
    await book.chord(KEY.Control, KEY.Home);
    await book.press(KEY.Backspace);
    await book.settled('Page 1–2 / 4');
    expect((await book.caret())?.side).toBe('right');

    // Arrow keys outside the text turn both ways; a turn caught mid-animation.
    await book.click('.page-info');
    await book.press(KEY.Right);
    await session.waitFor(`!!document.querySelector('.flipper.next .face.front .page')`);
    x('import', '-window', await waitForWindow(), join(SHOTS, 'notebook-turn.png'));
    await book.settled('Page 3–4 / 4');
    await book.press(KEY.Left);
    await book.settled('Page 1–2 / 4');

    const before = { left: await book.halfText('left'), right: await book.halfText('right') };
    await book.click('.page-info');
    await book.press(KEY.Right);
    await book.settled('Page 3–4 / 4');
    const page3 = await book.halfText('left');

    // Close, quit, start again: every word on its page, the book on the spread last shown.
    await book.click('.top-bar .link-btn');
    await session.waitFor(`!!document.querySelector('.cover-stage')`);
    await session.close();
    session = await DesktopSession.start(home.env);
    book = new BookWindow(session);
    await session.waitFor(`!!document.querySelector('.home')`);
    await book.click('.mini-cover:not(.new)');
    await book.click('.cover-open');
    await book.settled('Page 3–4 / 4');
    expect(await book.halfText('left')).toEqual(page3);
    await book.click('.page-info');
    await book.press(KEY.Left);
    await book.settled('Page 1–2 / 4');
    expect({ left: await book.halfText('left'), right: await book.halfText('right') }).toEqual(before);
  }, 240_000);
});
