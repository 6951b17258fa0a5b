// The open notebook in the real app window, through what only a real
// window has: a selection over both pages replaced by one key, an undo that
// turns back to its page, turns by wheel and by swipe, notebook links handed
// over by a second start, and a seeded run of real key presses across page
// turns after which no word is lost or doubled and no page overfull.
// One app session for the whole file; each test goes on from where the one
// before left the notebook.
import { spawnSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BINARY, DesktopSession, ensureWindowManager, makeHome, NEXT_FRAME, seedDatabase, sleep } from './desktop-harness';
import { letters, random } from './flow-text';
import { WHEEL_PAUSE_MS } from '../../web/view/notebook-rules';
import { BookWindow, KEY } from './notebook-window';

const TITLE = 'Gestures';
let wm: ReturnType<typeof ensureWindowManager> = null;
const home = makeHome();
let session: DesktopSession;
let book: BookWindow;

beforeAll(async () => {
  wm = ensureWindowManager();
  session = await DesktopSession.start(home.env);
  book = new BookWindow(session);
  await session.command('POST', '/window/rect', { width: 1400, height: 960 }).catch(() => undefined);
  await book.createAndOpen(TITLE);
});

afterAll(async () => {
  await session?.close();
  wm?.kill();
  home.remove();
});

/** Polls `read` until `done` holds for its answer; answers it, or fails with the last one. */
async function until<T>(read: () => Promise<T>, done: (v: T) => boolean, what: string, timeoutMs = 15_000): Promise<T> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await read();
    if (done(v)) return v;
    if (Date.now() > end) throw new Error(`${what}: still ${JSON.stringify(v)}`);
    await sleep(150);
  }
}

const stored = () => book.storedBlocks(TITLE);

/** The wheel turns again only this long after its last turn, which the turn just seen came after. */
const waitOutWheelPause = () => session.runAsync(`await new Promise((done) => setTimeout(done, ${WHEEL_PAUSE_MS}));`);
const same = (a: unknown) => (b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** A second start of the app with these arguments; it hands them to the running one and ends. */
function secondStart(...args: string[]): number | null {
  return spawnSync(BINARY, args, { env: home.env, timeout: 20_000 }).status;
}

describe('an open notebook in the app window', () => {
  it('replaces a selection of both pages by one letter, and one undo turns back and restores both', async () => {
    await book.click('.half.left .ProseMirror');
    await book.press(...'Words on the left page.');
    await book.click('.half.right .ProseMirror');
    await book.press(...'Words on the right page.');
    const written = [['Words on the left page.'], ['Words on the right page.']];
    await until(stored, same(written), 'the typed words stored');

    await book.click('.half.left .ProseMirror');
    await book.chord(KEY.Control, 'a');
    await session.waitFor(`!!document.querySelector('.half.left .spread-sel') && !!document.querySelector('.half.right .spread-sel')`);
    await book.press('x');
    await until(stored, same([['x'], ['']]), 'both ranges replaced by the letter');
    expect(await book.caret()).toEqual({ side: 'left', block: 0, before: 'x' });

    // On the next spread, one undo turns back to the page and takes the letter and the deletion back.
    await book.click('.page-info');
    await book.press(KEY.Right);
    await book.settled('Page 3–4 / 4');
    await book.chord(KEY.Control, 'z');
    await until(
      () => book.pageInfo(),
      (v) => v === 'Page 1–2 / 4',
      'the undo turned back',
    );
    await until(stored, (v) => same(written)(v.slice(0, 2)), 'both pages restored');
    expect({ left: await book.halfText('left'), right: await book.halfText('right') }).toEqual({
      left: written[0],
      right: written[1],
    });
  });

  it('turns by wheel and by swipe, but not by a drag that starts on the text', async () => {
    await book.settled('Page 1–2 / 4');
    const stage = await book.rect('.spread-stage');
    const box = await book.rect('.spread-box');
    const midY = stage.top + stage.height / 2;

    // A page saved ending in a blank reads back without it: shown again, it is at rest with its record.
    await book.click('.half.right .ProseMirror');
    await book.chord(KEY.Control, KEY.End);
    await book.press(' ');
    await until(stored, (v) => v[1]?.[0] === 'Words on the right page. ', 'the blank stored');

    await book.wheel(stage.left + stage.width / 2, midY, 120, 0);
    await book.settled('Page 3–4 / 4');
    await waitOutWheelPause();
    await book.wheel(stage.left + stage.width / 2, midY, -120, 10);
    await book.settled('Page 1–2 / 4');
    expect((await book.restful(TITLE)).text).toMatch(/^Words on the left page\.\nWords on the right page\. /);

    // A swipe starts beside the book, where no page element takes the press.
    expect(box.left - stage.left).toBeGreaterThan(20);
    await book.drag((box.right + stage.right) / 2, midY, -160, 30);
    await book.settled('Page 3–4 / 4');
    await book.drag((stage.left + box.left) / 2, midY, 160, -30);
    await book.settled('Page 1–2 / 4');

    // A drag from the text selects text and does not turn.
    const text = await book.rect('.half.right .ProseMirror > p');
    await book.drag(text.left + text.width / 2, text.top + text.height / 2, -160, 0);
    // The drag's own effect, then a drawn frame in which a turn would show.
    await session.waitFor(`getSelection().toString().trim() !== ''`);
    await session.runAsync(NEXT_FRAME);
    expect(await session.run<boolean>(`return !!document.querySelector('.flipper');`)).toBe(false);
    expect(await book.pageInfo()).toBe('Page 1–2 / 4');
  });

  it('keeps every word through a seeded run of 40 key presses across page turns', async () => {
    // Enough words after the right page's own to fill it and the next two pages.
    const before = await book.restful(TITLE);
    expect(await book.pageInfo()).toMatch(/^Page 1–2 /);
    await book.click('.half.right .ProseMirror');
    await book.chord(KEY.Control, KEY.End);
    const filler = Array.from({ length: 600 }, (_, i) => ['ink', 'paper', 'river', 'quiet', 'lantern', 'maple', 'harbor'][(i * 5) % 7]);
    await book.paste(` ${filler.join(' ')}`);
    let now = await book.restful(TITLE, 30_000);
    // The page the flow wrote the long tail to pushed the rest on once shown: no page overfull.
    expect(now.count).toBeGreaterThanOrEqual(6);
    for (const over of now.overBy) expect(over).toBeLessThanOrEqual(0.5);
    expect(letters(now.text)).toBe(letters(`${before.text} ${filler.join(' ')}`));
    // The run starts on a page boundary: the caret at the end of a full left page, where
    // typing carries the caret over to the right page with the words it pushes.
    // The pages between were filled without being shown: none holds more than it shows.
    await book.click('.page-info');
    while (!(await book.pageInfo()).startsWith('Page 3–4')) {
      await book.press(KEY.Left);
      const back = await book.restful(TITLE);
      for (const over of back.overBy) expect(over, back.info).toBeLessThanOrEqual(0.5);
    }
    const last = await book.rect('.half.left .ProseMirror > :last-child');
    await book.drag(last.right - 2, last.bottom - 4, 0, 0);
    await book.chord(KEY.Control, KEY.End);
    now = await book.restful(TITLE);
    expect([now.caretPage, now.atPageStart], JSON.stringify({ ...now, text: now.text.slice(now.caret! - 30, now.caret! + 30) })).toEqual([
      3,
      false,
    ]);

    // QUILLET_VIEW_SEED explores other runs; the default one is kept green.
    const seed = Number(process.env.QUILLET_VIEW_SEED ?? 20261216);
    const rnd = random(seed);
    const log: string[] = [];
    const pagesVisited = new Set<number>();
    const fail = (why: string) => `seed ${seed}, after ${log.join(' → ')}: ${why}`;
    for (let step = 0; step < 40; step++) {
      expect(now.caret, fail('the caret is on a page on show')).not.toBeNull();
      const at = now.caret!;
      pagesVisited.add(now.caretPage);
      const r = rnd();
      let key: string;
      let label: string;
      let allowed: string[];
      const insert = (s: string) => [now.text.slice(0, at) + s + now.text.slice(at)];
      if (r < 0.45) {
        key = 'abcdefghijklmnopqrstuvwxyz    '[Math.floor(rnd() * 30)];
        label = JSON.stringify(key);
        allowed = insert(key);
      } else if (r < 0.55) {
        key = KEY.Enter;
        label = 'Enter';
        allowed = insert('\n');
      } else if (r < 0.75) {
        key = KEY.Backspace;
        label = 'Backspace';
        const deleted = at > 0 ? now.text.slice(0, at - 1) + now.text.slice(at) : now.text;
        // At a page start the key joins the pages: it may take the break or blank before, or only move words back.
        allowed = now.atPageStart ? [now.text, deleted] : [deleted];
      } else {
        key = [KEY.Left, KEY.Right, KEY.Up, KEY.Down][Math.floor(rnd() * 4)];
        label = { [KEY.Left]: '←', [KEY.Right]: '→', [KEY.Up]: '↑', [KEY.Down]: '↓' }[key]!;
        allowed = [now.text];
      }
      log.push(`${label}@p${now.caretPage}`);
      await book.press(key);
      now = await book.restful(TITLE).catch((err: Error) => {
        throw new Error(fail(err.message));
      });
      expect(now.misplacedCont, fail('only first blocks continue')).toBe(0);
      for (const over of now.overBy) expect(over, fail('no page on show is overfull')).toBeLessThanOrEqual(0.5);
      expect(allowed.map(letters), fail('no word lost or doubled')).toContain(letters(now.text));
    }
    pagesVisited.add(now.caretPage);
    expect(pagesVisited.size, fail('the run crossed a page boundary')).toBeGreaterThan(1);
  }, 150_000);

  it('opens the cover of a notebook named by a link given to a second start, and tells of one not here', async () => {
    await book.settled(await book.pageInfo());
    expect(secondStart('quillet://open/no-such-notebook')).toBe(0);
    await session.waitFor(
      `document.querySelector('.notice-bar')?.textContent.startsWith('That notebook is not on this computer (it may have been deleted or not restored yet).')`,
    );
    expect(await session.run<boolean>(`return !!document.querySelector('.notebook-stage');`)).toBe(true);
    await book.click('.notice-bar .link-btn');
    await session.waitFor(`!document.querySelector('.notice-bar')`);

    expect(secondStart(`quillet://open/${await book.notebookId(TITLE)}`)).toBe(0);
    await session.waitFor(`!!document.querySelector('.cover-stage') && !document.querySelector('.notebook-stage')`);
    await book.click('.cover-open');
    await session.waitFor(`!!document.querySelector('.notebook-stage .half .ProseMirror')`);
  });

  it('opens a notebook whose stored pages hold more than fits without moving its text or turning', async () => {
    // As stored by a machine with smaller fonts: every page holds about three pages' worth.
    const words = (n: number) => Array.from({ length: 600 }, (_, i) => `w${n}x${i}`).join(' ');
    const page = (n: number) => ({
      id: `over-${n}`,
      notebookId: 'over',
      pageNumber: n,
      title: '',
      date: '',
      contentHTML: `<p>${words(n)}</p>`,
      images: [],
      shapes: [],
      ink: null,
      tags: [],
      bookmarked: false,
      createdAt: 1,
      updatedAt: 1,
    });
    const title = 'Overfull';
    await seedDatabase(
      session,
      [{ id: 'over', title, owner: '', startDate: '2026-12-01', theme: 'classic', createdAt: 1, updatedAt: 1 }],
      [1, 2, 3, 4].map(page),
    );
    const seeded = await book.storedBlocks(title);
    expect(secondStart('quillet://open/over')).toBe(0);
    await book.click('.cover-open');
    // At rest means past the first pull after mount and the frames where a push would accept a turn.
    await book.settled('Page 1–2 / 4');
    expect(await book.storedBlocks(title)).toEqual(seeded);
  });

  it('types into the middle of a full spread in place while the words pushed on go past the spread', async () => {
    const title = 'Full spread';
    await book.click('.top-bar .link-btn');
    await book.click('.cover-stage .link-btn.back');
    await book.createAndOpen(title);
    await book.click('.half.left .ProseMirror');
    await book.paste(Array.from({ length: 480 }, (_, i) => ['stone', 'field', 'morning', 'cloud', 'harbor', 'lamp'][i % 6]).join(' '));
    await book.restful(title, 30_000);
    await book.click('.page-info');
    while (!(await book.pageInfo()).startsWith('Page 1–2')) await book.press(KEY.Left);
    const p = await book.rect('.half.left .ProseMirror > p');
    await book.drag(p.left + p.width / 2, p.top + p.height / 2, 0, 0);
    const before = await book.restful(title);
    expect(before.count, 'the text reaches past the spread').toBeGreaterThan(2);
    expect(before.caretPage).toBe(1);

    // Enough to wrap lines on both pages, so the right page pushes words onto page 3 as the keys come.
    const typed = 'these words stay where they are typed and nothing turns away ';
    await book.press(...typed);
    const after = await book.restful(title);
    expect([after.info.startsWith('Page 1–2'), after.caretPage]).toEqual([true, 1]);
    expect(letters(after.text)).toBe(letters(before.text.slice(0, before.caret!) + typed + before.text.slice(before.caret!)));
    for (const over of after.overBy) expect(over).toBeLessThanOrEqual(0.5);

    // The page the words went to pushes on what it cannot hold once it is shown, also after the notebook was closed.
    await book.click('.top-bar .link-btn');
    await book.click('.cover-open');
    await book.settled(after.info);
    await book.click('.page-info');
    await book.press(KEY.Right);
    await book.settled(after.info.replace('1–2', '3–4'));
    const shown = await book.restful(title);
    for (const over of shown.overBy) expect(over).toBeLessThanOrEqual(0.5);
    expect(letters(shown.text)).toBe(letters(after.text));
  });

  it('puts a long paste on its pages once, and one undo takes it back off every page without doubling a word', async () => {
    const title = 'Long paste';
    await book.click('.top-bar .link-btn');
    await book.click('.cover-stage .link-btn.back');
    await book.createAndOpen(title);
    await book.click('.half.left .ProseMirror');
    await book.press(...'Typed first.', KEY.Enter, KEY.Enter, ...'Typed last.', KEY.Up);
    const typed = ['Typed first.', '', 'Typed last.'];
    await until(
      () => book.storedBlocks(title),
      (v) => same(typed)(v[0]),
      'the typed lines stored',
    );
    // Every word its own, so a word on two pages or out of order shows; pasted into the empty line.
    const pasted = Array.from({ length: 1500 }, (_, i) => `u${i}`);
    await book.paste(pasted.join(' '));
    const flowed = await book.restful(title, 30_000);
    expect(flowed.count, 'whole pages past the spread').toBeGreaterThan(6);
    expect(flowed.text.split(/\s+/).filter(Boolean)).toEqual(['Typed', 'first.', ...pasted, 'Typed', 'last.']);
    for (const over of flowed.overBy) expect(over).toBeLessThanOrEqual(0.5);

    // On the last spread, one undo takes the paste off page 1 and every page it flowed onto.
    await book.chord(KEY.Control, 'z');
    const undone = await until(
      () => book.restful(title, 30_000),
      (v) => !/\bu\d/.test(v.text),
      'the paste taken back',
      30_000,
    );
    expect(undone.text.split(/\s+/).filter(Boolean)).toEqual(['Typed', 'first.', 'Typed', 'last.']);
    expect((await book.storedBlocks(title))[0]).toEqual(typed);
    for (const over of undone.overBy) expect(over).toBeLessThanOrEqual(0.5);

    // The next undo takes typing back; what stays is there once.
    await book.chord(KEY.Control, 'z');
    const before = await until(
      () => book.restful(title, 30_000),
      (v) => v.text !== undone.text,
      'the typing taken back',
      30_000,
    );
    expect(before.text.match(/Typed last\./g)?.length ?? 0).toBeLessThanOrEqual(1);
    expect(before.text).not.toMatch(/\bu\d/);
  });
});
