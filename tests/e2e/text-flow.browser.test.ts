// Text flowing between live pages in real Chromium with the shipped fonts
// and stylesheet: typing on, deleting back, joining at a page start,
// reloading, and a seeded random edit run whose invariants are checked after
// every step. The pages are hosted by a small test page (fixtures/flow-host)
// standing in for the notebook view.
import { resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { buildFlowHost, chromiumForFile, pasteText } from './browser-harness';
import { letters, random, sentence, words } from './flow-text';

const HOST_DIST = resolve('build/flow-host');

const chromium = chromiumForFile((dir) => buildFlowHost(dir), HOST_DIST);

interface Stream {
  text: string;
  caret: { from: number; to: number } | null;
  pageEnds: number[];
  misplacedCont: number;
}

interface Opened {
  context: BrowserContext;
  page: Page;
  errors: string[];
}

async function open(query = ''): Promise<Opened> {
  const context = await chromium.browser().newContext({ viewport: { width: 1900, height: 900 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.goto(`${chromium.url()}index.html${query}`);
  await page.waitForFunction(() => document.querySelectorAll('.page .ProseMirror').length >= 2);
  await page.evaluate(() => document.fonts.ready);
  return { context, page, errors };
}

/** Waits until the flow has settled (see the host's `settle`); a flow that never comes to rest fails the test. */
async function settle(page: Page): Promise<void> {
  if (await page.evaluate(() => (window as any).__host.settle(30_000) as Promise<boolean>)) return;
  const writes = await page.evaluate(() => (window as any).__host.writes());
  throw new Error(`the flow did not settle within 30 s: ${JSON.stringify({ htmls: await host.htmls(page), writes })}`);
}

const host = {
  stream: (page: Page) => page.evaluate(() => (window as any).__host.stream() as Stream),
  htmls: (page: Page) => page.evaluate(() => (window as any).__host.htmls() as string[]),
  place: (page: Page, index: number, at: number, until?: number) =>
    page.evaluate(([i, a, u]) => (window as any).__host.place(i, a, u ?? undefined), [index, at, until ?? null] as const),
  overflowBy: (page: Page) => page.evaluate(() => (window as any).__host.overflowBy() as number[]),
  nextWordFits: (page: Page, index: number) => page.evaluate((i) => (window as any).__host.nextWordFits(i) as boolean, index),
  liveCount: (page: Page) => page.evaluate(() => (window as any).__host.pages().filter((p: any) => p.live).length as number),
  focusedPage: (page: Page) =>
    page.evaluate(() => {
      const pages = (window as any).__host.pages();
      const id = (document.activeElement?.closest('.page') as HTMLElement | null)?.dataset.pageId;
      return pages.findIndex((p: any) => p.id === id);
    }),
};

/** Opens the host with `count` seeded words pasted on page 1 and flowed on; the source goes on for the test. */
async function openWithText(query: string, seed: number, count: number): Promise<Opened & { rnd: () => number; text: string }> {
  const opened = await open(query);
  const rnd = random(seed);
  const text = sentence(rnd, count);
  await host.place(opened.page, 0, 1);
  await pasteText(opened.page, text);
  await settle(opened.page);
  return { ...opened, rnd, text };
}

/**
 * The invariants of the flow that hold after every settled step. A page
 * takes room back when its own text gets shorter, and when it is shown. Room
 * that an insertion freed without shortening anything (a blank typed into a
 * long run of letters lets a line break earlier) waits for the page's next
 * deletion; so the pull-back check covers the page that got shorter
 * (`pulled`), or every live page (`'all'`) after a reload.
 */
async function checkInvariants(page: Page, step: string, pulled: number[] | 'all' = 'all'): Promise<Stream> {
  const stream = await host.stream(page);
  expect(stream.misplacedCont, `${step}: only first blocks continue`).toBe(0);
  const overs = await host.overflowBy(page);
  for (const over of overs) expect(over, `${step}: text within the limit ${JSON.stringify(overs)}`).toBeLessThanOrEqual(0.5);
  const live = await host.liveCount(page);
  const pages = pulled === 'all' ? Array.from({ length: live }, (_, i) => i) : pulled;
  for (const i of pages) expect(await host.nextWordFits(page, i), `${step}: next word of page ${i + 2} fits on ${i + 1}`).toBe(false);
  return stream;
}

/**
 * Shown again, every page takes back what fits a moment after it is mounted, and its wrap says
 * when it has: then the flow's invariants hold over every page, and the text is the text saved.
 */
async function expectKeptAfterReload(page: Page, saved: Stream, errors: string[], step: string): Promise<void> {
  await page.waitForFunction(
    () => {
      const wraps = [...document.querySelectorAll('.page[data-page-id] .editor-wrap')];
      return wraps.length >= 2 && wraps.every((w) => w.hasAttribute('data-first-pull'));
    },
    null,
    { timeout: 20_000 },
  );
  await settle(page);
  const reloaded = await checkInvariants(page, step, 'all');
  expect(letters(reloaded.text)).toBe(letters(saved.text));
  expect(errors).toEqual([]);
}

describe('text flow in Chromium', () => {
  it('continues typing on the next page with the caret, pulls words back on delete, and keeps it all over a reload', async () => {
    const { context, page, errors, rnd, text: filler } = await openWithText('', 7, 150);
    let stream = await checkInvariants(page, 'after paste');
    expect(words(stream.text)).toBe(words(filler));

    // Typing at the end of page 1's text, which is now its own end of a continuing paragraph.
    // Ends in a blank: typed at the end of a page whose next page continues, a word would otherwise
    // run into the continuation's first word, which the flow reads as a word of its own.
    const typed = ` ${sentence(rnd, 40)} `;
    const before = await host.stream(page);
    await host.place(page, 0, 1);
    const end = await host.stream(page);
    expect(end.caret!.from).toBe(before.pageEnds[0]);
    await page.keyboard.type(typed);
    await settle(page);
    stream = await checkInvariants(page, 'after typing');
    expect(words(stream.text)).toBe(words(filler.slice(0, before.pageEnds[0]) + typed + filler.slice(before.pageEnds[0])));
    // The caret went on to the following page with the words it was typing.
    const focused = await host.focusedPage(page);
    expect(focused).toBeGreaterThanOrEqual(1);
    expect(stream.caret!.from).toBe(before.pageEnds[0] + typed.length);

    // Deleting the first line of page 1 pulls words back from page 2 into the same paragraph.
    const html2 = (await host.htmls(page))[1];
    await host.place(page, 0, 0, 0.1);
    await page.keyboard.press('Backspace');
    await settle(page);
    const afterDelete = await checkInvariants(page, 'after delete');
    expect((await host.htmls(page))[1]).not.toBe(html2);
    expect(words(afterDelete.text).split('\n')).toHaveLength(1);

    // Nothing is lost over a reload once saved.
    await page.waitForFunction(() => (window as any).__host.saveState() === 'saved');
    const saved = await host.stream(page);
    await page.reload();
    await page.waitForFunction(() => document.querySelectorAll('.page .ProseMirror').length >= 3);
    await settle(page);
    expect(letters((await host.stream(page)).text)).toBe(letters(saved.text));
    expect(words((await host.stream(page)).text)).toBe(words(saved.text));
    expect(errors).toEqual([]);
    await context.close();
  });

  it('keeps typing in place when the word being typed inside goes on to the next page', async () => {
    const { context, page, errors } = await openWithText('', 8, 150);
    // Two letters before the end of page 1: inside its last word, before the letter and the blank after the caret.
    // Set through the editor: prosemirror-view 1.44 reads a caret moved by arrow keys from the DOM's
    // selectionchange, which Chromium 156 may deliver after the next key under load.
    await host.place(page, 0, 1);
    await page.evaluate(() => {
      const editor = (window as any).__host.editor(0);
      editor.commands.setTextSelection(editor.state.selection.from - 2);
    });
    const before = await host.stream(page);
    const at = before.caret!.from;
    const typed = 'q'.repeat(30);
    await page.keyboard.type(typed);
    await settle(page);
    const after = await checkInvariants(page, 'typing inside a word');
    expect(after.text).toBe(before.text.slice(0, at) + typed + before.text.slice(at));
    expect(after.pageEnds[0]).toBeLessThan(at);
    expect(await host.focusedPage(page)).toBe(1);
    expect(after.caret!.from).toBe(at + typed.length);
    expect(errors).toEqual([]);
    await context.close();
  });

  it.each([
    ['on show', ''],
    ['through a page not on show', '?live=2'],
  ])('takes back words pasted into a full page with one undo, and the line they pushed on %s', async (_, query) => {
    const { context, page, errors } = await openWithText(query, 21, 150);
    const before = await host.stream(page);
    const inserted = 'inserted words here ';
    await page.evaluate(() => (window as any).__host.endStep(0));
    await host.place(page, 0, 0.5);
    const at = (await host.stream(page)).caret!.from;
    await pasteText(page, inserted);
    await settle(page);
    const pasted = await host.stream(page);
    expect(pasted.text).toBe(before.text.slice(0, at) + inserted + before.text.slice(at));
    expect(pasted.pageEnds[0], 'the paste pushed a line on').toBeLessThan(before.pageEnds[0] + inserted.length);

    await page.evaluate(() => (window as any).__host.undo());
    await settle(page);
    const undone = await checkInvariants(page, 'after undo');
    expect(undone.text).toBe(before.text);
    expect(undone.pageEnds).toEqual(before.pageEnds);

    await page.evaluate(() => (window as any).__host.redo());
    await settle(page);
    expect((await checkInvariants(page, 'after redo')).text).toBe(pasted.text);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('gives words a pull took back on again when undo brings the deleted line back, and redo deletes it again', async () => {
    const { context, page, errors } = await openWithText('', 23, 300);
    await page.evaluate(() => (window as any).__host.endStep(0));
    const before = await host.stream(page);
    expect(before.pageEnds[1], 'words on page 2').toBeGreaterThan(before.pageEnds[0]);
    await host.place(page, 0, 0, 0.1);
    await page.keyboard.press('Backspace');
    await settle(page);
    const deleted = await host.stream(page);
    const removed = before.text.length - deleted.text.length;
    expect(deleted.pageEnds[0], 'the pull took words back').toBeGreaterThan(before.pageEnds[0] - removed);

    // The push that undo causes is no step of its own: redo still has the deletion to bring back.
    await page.evaluate(() => (window as any).__host.undo());
    await settle(page);
    expect((await checkInvariants(page, 'after undo')).text).toBe(before.text);
    expect(await page.evaluate(() => (window as any).__host.redo())).toBe(true);
    await settle(page);
    expect((await checkInvariants(page, 'after redo')).text).toBe(deleted.text);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('takes back words a paste pushed on through page 2 to a stored page, after a later deletion there is undone', async () => {
    const { context, page, errors } = await openWithText('?live=2', 25, 400);
    await page.evaluate(() => (window as any).__host.endStep(0));
    const before = await host.stream(page);
    await host.place(page, 0, 0.5);
    await pasteText(page, 'inserted words here ');
    await settle(page);
    const pasted = await host.stream(page);

    // Deleting on page 2 pulls words off the stored page 3; its undo gives them back.
    await page.evaluate(() => (window as any).__host.endStep(1));
    await host.place(page, 1, 0, 0.05);
    await page.keyboard.press('Backspace');
    await settle(page);
    expect((await host.stream(page)).text).not.toBe(pasted.text);
    await page.evaluate(() => (window as any).__host.undo());
    await settle(page);
    expect((await checkInvariants(page, 'after undoing the deletion')).text).toBe(pasted.text);

    await page.evaluate(() => (window as any).__host.undo());
    await settle(page);
    expect((await checkInvariants(page, 'after undoing the paste')).text).toBe(before.text);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('joins page 2 to page 1 on Backspace at its start, with the caret at the end of the former text', async () => {
    const { context, page, errors } = await open();
    await host.place(page, 0, 1);
    await page.keyboard.type('First line');
    await host.place(page, 1, 0);
    await page.keyboard.type('Own words on the second page');
    await page.keyboard.press('Enter');
    await page.keyboard.type('and more');
    await settle(page);
    await host.place(page, 1, 0);
    await page.keyboard.press('Backspace');
    await settle(page);
    const htmls = await host.htmls(page);
    expect(htmls[0]).toContain('<p>First line</p><p>Own words on the second page</p><p>and more</p>');
    expect(words(htmls[1].replace(/<[^>]+>/g, ' '))).toBe('');
    expect(await host.focusedPage(page)).toBe(0);
    const stream = await host.stream(page);
    expect(stream.caret!.from).toBe('First line'.length);

    // Backspace at the start of the now empty page 2, with page 1 not full: the empty line comes back, nothing is deleted.
    await host.place(page, 1, 0);
    await page.keyboard.press('Backspace');
    await settle(page);
    expect(words((await host.stream(page)).text)).toBe('First line\nOwn words on the second page\nand more');
    expect(errors).toEqual([]);
    await context.close();
  });

  it('deletes the last character of a full page on Backspace at the start of an empty page after it', async () => {
    const { context, page } = await openWithText('', 11, 140);
    // Empty page 2 by cutting what flowed there; page 3 then pulls nothing back.
    await host.place(page, 1, 0, 1);
    await page.keyboard.press('Backspace');
    await settle(page);
    const before = await host.stream(page);
    await host.place(page, 1, 0);
    await page.keyboard.press('Backspace');
    await settle(page);
    const after = await host.stream(page);
    expect(after.pageEnds[0]).toBe(before.pageEnds[0] - 1);
    expect(after.text).toBe(before.text.slice(0, before.pageEnds[0] - 1) + before.text.slice(before.pageEnds[0]));
    await context.close();
  });

  // The writes to the page not on show are slowed, as on a busy machine: typing goes on while they wait.
  it('measures on a zoomed book and writes a page that is not on show, joining its continuation', async () => {
    const { context, page, errors, rnd, text } = await openWithText('?live=2&scale=0.75&writeDelay=300', 3, 320);
    let stream = await checkInvariants(page, 'zoomed paste');
    expect(words(stream.text)).toBe(words(text));
    const third = (await host.htmls(page))[2];
    expect(third.startsWith('<p data-cont="1" data-ovf="1">')).toBe(true);
    // Typing near the top of page 1 pushes words through page 2 into the stored page 3, whose
    // first paragraph continues: it stays one paragraph.
    await host.place(page, 0, 0);
    const extra = `${sentence(rnd, 12)} `;
    await page.keyboard.type(extra);
    await settle(page);
    stream = await checkInvariants(page, 'zoomed typing');
    expect(words(stream.text), JSON.stringify(await page.evaluate(() => (window as any).__host.writes()))).toBe(words(extra + text));
    expect(words(stream.text).split('\n'), JSON.stringify(await host.htmls(page))).toHaveLength(1);
    expect((await host.htmls(page))[2]).toMatch(/^<p data-cont="1" data-ovf="1">[^<]+<\/p>(<p data-ovf="1"><\/p>)?$/);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('gives pulled words back once when the following page cannot be written, and tries again only on the next edit', async () => {
    const { context, page, errors } = await openWithText('?live=2', 5, 480);
    const stored = (await host.htmls(page))[2];
    expect(words(stored.replace(/<[^>]+>/g, ' '))).not.toBe('');
    await page.evaluate(() => (window as any).__host.failTextWrites(2));

    // Deleting the first lines of page 2 makes room for words of the stored page 3, whose write then fails.
    await host.place(page, 1, 0, 0.2);
    const before = await host.stream(page);
    const range = before.caret!;
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => (window as any).__host.failedWrites() > 0);
    const rested = await page.evaluate(() => (window as any).__host.settle(30_000) as Promise<boolean>);
    // The page's one pull after it is shown may come after the deletion and be a second try.
    const attempts = await page.evaluate(() => (window as any).__host.failedWrites() as number);
    expect(attempts, 'writes tried on the failing page').toBeLessThanOrEqual(2);
    expect(rested, 'the flow comes to rest').toBe(true);
    const after = await host.stream(page);
    expect(letters(after.text)).toBe(letters(before.text.slice(0, range.from) + before.text.slice(range.to)));
    expect((await host.htmls(page))[2]).toBe(stored);
    expect(await page.evaluate(() => (window as any).__host.banner() as string)).not.toBe('');

    // Once the page can be written again, the next edit pulls the words back.
    await page.evaluate(() => (window as any).__host.failTextWrites(null));
    await page.keyboard.press('Backspace');
    await settle(page);
    await checkInvariants(page, 'after the disk has room again', [1]);
    expect((await host.htmls(page))[2]).not.toBe(stored);
    expect(errors.filter((e) => !e.includes('The disk is full.'))).toEqual([]);
    await context.close();
  });

  it('takes words back after a reload only once the faces the pages use are in', async () => {
    const { context, page, errors } = await openWithText('', 31, 150);
    await page.waitForFunction(() => (window as any).__host.saveState() === 'saved');
    await settle(page);
    const saved = await host.stream(page);
    // The faces are held back after the reload, as a busy machine can be slow to hand them over.
    let release = () => {};
    const held = new Promise<void>((done) => (release = done));
    let asked = () => {};
    const requested = new Promise<void>((done) => (asked = done));
    await page.route('**/*.woff2', async (route) => {
      asked();
      await held;
      await route.continue();
    });
    await page.reload();
    await requested;
    await page.waitForFunction(() => document.querySelectorAll('.page[data-page-id] .editor-wrap').length >= 2);
    // A timer set now fires after every page's first pull would have run (the page fires its timers in due order).
    await page.evaluate(() => new Promise((done) => setTimeout(done, 700)));
    const marked = await page.evaluate(() => document.querySelectorAll('.editor-wrap[data-first-pull]').length);
    expect(marked, 'pages that took words back while their faces were loading').toBe(0);
    release();
    await expectKeptAfterReload(page, saved, errors, 'after reload with late faces');
    await context.close();
  });

  // With stored pages after the live ones, text goes in on page 1 only: a caret pushed on to a page
  // that is not on show needs the notebook view's page turn, which the host does not have.
  it.each([
    ['live pages only', '?live=all', 20261216, 70, false],
    ['two live pages and stored ones after them', '?live=2&writeDelay=150', 4242, 50, true],
  ])(
    'keeps its invariants through a seeded random run of edits over %s',
    async (_name, query, seed, steps, insertOnFirst) => {
      // QUILLET_FLOW_SEED explores other runs; the default seeds are the ones kept green.
      const { context, page, errors, rnd, text: start } = await openWithText(query, Number(process.env.QUILLET_FLOW_SEED ?? seed), 260);
      let model = (await checkInvariants(page, 'start', [])).text;
      expect(words(model)).toBe(words(start));

      for (let step = 0; step < steps; step++) {
        const live = await host.liveCount(page);
        const target = Math.floor(rnd() * live);
        const op = rnd();
        let label: string;
        if (op < 0.12 && target > 0) {
          // Backspace at a page start: the page joins the previous one.
          label = `join page ${target + 1}`;
          await host.place(page, target, 0);
          const before = await host.stream(page);
          const htmlsBefore = await host.htmls(page);
          const emptyPage = before.pageEnds[target] === before.pageEnds[target - 1];
          await page.keyboard.press('Backspace');
          await settle(page);
          const after = await checkInvariants(page, `${step} ${label}`, [target - 1]);
          const end = before.pageEnds[target - 1];
          const lastCharGone = before.text.slice(0, end - 1) + before.text.slice(end);
          const allowed = [letters(model), ...(emptyPage ? [letters(lastCharGone)] : [])];
          expect(allowed, `${step} ${label}: ${JSON.stringify({ htmlsBefore, after: await host.htmls(page) })}`).toContain(
            letters(after.text),
          );
          model = after.text;
          continue;
        }
        const at = rnd();
        const htmlsBefore = await host.htmls(page);
        const inserting = op < 0.75;
        if (inserting && insertOnFirst && target > 0) continue;
        await host.place(page, target, at);
        const caret = (await host.stream(page)).caret!;
        if (op < 0.45) {
          const text = `${rnd() < 0.5 ? ' ' : ''}${sentence(rnd, 1 + Math.floor(rnd() * 8))} `;
          label = `type ${JSON.stringify(text)} on page ${target + 1}`;
          await page.keyboard.type(text);
          model = model.slice(0, caret.from) + text + model.slice(caret.from);
        } else if (op < 0.6) {
          label = `Enter on page ${target + 1}`;
          await page.keyboard.press('Enter');
          model = model.slice(0, caret.from) + '\n' + model.slice(caret.from);
        } else if (op < 0.75) {
          const text = `${sentence(rnd, 3 + Math.floor(rnd() * 20))}${rnd() < 0.4 ? `\n${sentence(rnd, 6)}` : ''} `;
          label = `paste ${JSON.stringify(text)} on page ${target + 1}`;
          await pasteText(page, text);
          model = model.slice(0, caret.from) + text + model.slice(caret.from);
        } else if (op < 0.9) {
          label = `delete a range on page ${target + 1}`;
          await host.place(page, target, at, Math.min(1, at + rnd() * 0.3));
          const range = (await host.stream(page)).caret!;
          if (range.from === range.to) continue;
          await page.keyboard.press('Backspace');
          model = model.slice(0, range.from) + model.slice(range.to);
        } else {
          label = `Backspace on page ${target + 1}`;
          // At a page start Backspace is a join, which has its own step.
          if (await page.evaluate((i) => (window as any).__host.atPageStart(i) as boolean, target)) continue;
          await page.keyboard.press('Backspace');
          model = model.slice(0, caret.from - 1) + model.slice(caret.from);
        }
        await settle(page);
        const detail = () => JSON.stringify({ caret, before: htmlsBefore, after: [] as string[] });
        let stream: Stream;
        try {
          stream = await checkInvariants(page, `${step} ${label}`, inserting ? [] : [target]);
          expect(letters(stream.text), `${step} ${label}`).toBe(letters(model));
        } catch (err) {
          if (err instanceof Error) err.message += `\n${detail()}\nafter: ${JSON.stringify(await host.htmls(page))}`;
          throw err;
        }
        model = stream.text;
      }

      await page.waitForFunction(() => (window as any).__host.saveState() === 'saved');
      await settle(page);
      const saved = await host.stream(page);
      await page.reload();
      await page.waitForFunction(() => document.querySelectorAll('.page .ProseMirror').length >= 2);
      await expectKeptAfterReload(page, saved, errors, 'after reload');
      await context.close();
    },
    240_000,
  );
});

describe('page editor in Chromium', () => {
  it('reads "Saved" only once what was typed is stored', async () => {
    const { context, page, errors } = await open();
    await host.place(page, 0, 0);
    await page.keyboard.type('Zq');
    // Sampled from the keystroke on: whenever the state reads "Saved", the record holds the letters.
    const seen: string[] = [];
    const end = Date.now() + 15_000;
    for (;;) {
      const now = await page.evaluate(async () => {
        const h = (window as any).__host;
        const state = h.saveState() as string;
        return { state, stored: ((await h.storedHtml(0)) as string).includes('Zq') };
      });
      seen.push(now.state);
      if (now.state === 'saved') {
        expect(now.stored, `the state read "Saved" before the letters were stored, after ${seen.join(' ')}`).toBe(true);
        break;
      }
      expect(Date.now(), 'the state never came back to "Saved"').toBeLessThan(end);
    }
    expect(errors).toEqual([]);
    await context.close();
  });

  it('gives an empty line clicked on another page the style of the last line the caret stood in', async () => {
    const { context, page, errors } = await open();
    await page.evaluate(() => {
      const h = (window as any).__host;
      h.editor(0).commands.setContent('<p><span style="font-size: 28px; color: #ff0000">big red words</span></p><p>plain</p>');
      h.editor(1).commands.setContent('<p>other</p><p></p><p>more</p>');
    });
    const line = (index: number, block: number) => page.locator('.page').nth(index).locator('.ProseMirror > *').nth(block);
    const styled = (await line(0, 0).boundingBox())!;
    await page.mouse.click(styled.x + 30, styled.y + styled.height / 2);
    const empty = (await line(1, 1).boundingBox())!;
    await page.mouse.click(empty.x + 10, empty.y + empty.height / 2);
    await page.keyboard.type('x');
    const typed = await line(1, 1).evaluate((p) => {
      const span = p.querySelector('span');
      return { text: p.textContent, size: span && getComputedStyle(span).fontSize, color: span && getComputedStyle(span).color };
    });
    expect(typed).toEqual({ text: 'x', size: '28px', color: 'rgb(255, 0, 0)' });
    expect(errors).toEqual([]);
    await context.close();
  });
});
