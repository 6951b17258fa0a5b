// @vitest-environment jsdom
// The flow's decisions on a deterministic grid layout: 20 characters a line,
// 4 lines a page. Real layout is checked in the browser test.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Editor } from '@tiptap/core';
import { closeHistory, undoDepth } from '@tiptap/pm/history';
import { TextSelection } from '@tiptap/pm/state';
import type { Page } from '../data/records';
import { page } from '../data/test-support/fixtures';
import { htmlToDoc } from './content';
import { gridGeometry } from './test-support/flow-grid-geometry';
import { hasVisibleText, isEmptyPage, planPushCut, prependOverflowHtml, prependOverflowRecord } from './flow-plan';
import { pageExtensions } from './page-extensions';
import type { FlowGeometry } from './flow-measure';
import {
  joinWithNext,
  lastFitting,
  mostFitting,
  prependOverflow,
  pullBack,
  pushOverflow,
  type FlowContext,
  type NextPage,
} from './text-flow';
import { endTypingHold, isHoldingPage } from './typing-hold';

const ROWS = 4;
const COLUMNS = 20;
const PNG = 'data:image/png;base64,iVBORw0KGgo=';

const editors: Editor[] = [];
afterEach(() => {
  endTypingHold();
  for (const e of editors.splice(0)) e.destroy();
  document.body.innerHTML = '';
});

function makeEditor(html: string): Editor {
  const element = document.createElement('div');
  document.body.appendChild(element);
  const editor = new Editor({ element, extensions: pageExtensions({ unit: () => 32, onFix: null }), content: html });
  editors.push(editor);
  return editor;
}

function record(id: string, html = ''): Page {
  return page('nb', id === 'A' ? 1 : 2, { id, contentHTML: html });
}

interface Harness {
  ctx: FlowContext;
  overflows: { html: string; blocks: number; caretMoved: boolean; caretFromEnd: number; pages?: string[] }[];
  writes: { pageId: string; html: string }[];
}

function harness(next: () => NextPage | null, writePage?: (id: string, html: string) => Promise<void>): Harness {
  const overflows: Harness['overflows'] = [];
  const writes: Harness['writes'] = [];
  const ctx: FlowContext = {
    page: () => record('A'),
    unit: () => 32,
    getNext: next,
    onOverflow: (_page, html, blocks, caretMoved, caretFromEnd, pages) =>
      overflows.push({ html, blocks, caretMoved, caretFromEnd, ...(pages.length > 0 ? { pages } : {}) }),
    trackSave: (p) => p,
    pulling: { current: false },
    measure: gridGeometry({ rows: ROWS, columns: COLUMNS }),
    writePage: async (pageId, html) => {
      if (writePage) await writePage(pageId, html);
      writes.push({ pageId, html });
    },
  };
  return { ctx, overflows, writes };
}

/** Words w01, w02, …: four characters with their blank, five to a line. */
function words(from: number, to: number): string {
  const out: string[] = [];
  for (let i = from; i <= to; i++) out.push(`w${String(i).padStart(2, '0')}`);
  return out.join(' ');
}

function caretAtStart(editor: Editor): void {
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 1)));
}

describe('pushOverflow', () => {
  it('cuts a paragraph after its last fitting line, keeping the blank on this page', () => {
    const a = makeEditor(`<p>${words(1, 23)}</p>`);
    caretAtStart(a);
    const h = harness(() => null);
    pushOverflow(a, h.ctx);
    expect(a.getHTML()).toBe(`<p>${words(1, 20)} </p>`);
    expect(h.overflows).toEqual([
      { html: `<p data-cont="1" data-ovf="1">${words(21, 23)}</p>`, blocks: 1, caretMoved: false, caretFromEnd: 0 },
    ]);
  });

  it.each([
    ['a list', '<ul><li><p>one</p></li><li><p>two</p></li></ul>', '<ul data-ovf="1"><li><p>one</p></li><li><p>two</p></li></ul>'],
    ['a quote', '<blockquote><p>one</p><p>two</p></blockquote>', '<blockquote data-ovf="1"><p>one</p><p>two</p></blockquote>'],
    ['a table', '<table><tbody><tr><td><p>one</p></td></tr><tr><td><p>two</p></td></tr></tbody></table>', '<table data-ovf="1"'],
  ])('moves %s that crosses the bottom whole', (_name, block, expected) => {
    const a = makeEditor(`<p>a</p><p>b</p><p>c</p>${block}<p></p>`);
    caretAtStart(a);
    const h = harness(() => null);
    pushOverflow(a, h.ctx);
    expect(a.getHTML()).toBe('<p>a</p><p>b</p><p>c</p>');
    expect(h.overflows).toHaveLength(1);
    expect(h.overflows[0].html.startsWith(expected)).toBe(true);
    expect(h.overflows[0].html.endsWith('<p data-ovf="1"></p>')).toBe(true);
    expect(h.overflows[0].blocks).toBe(2);
  });

  it.each([
    ['a heading', 'h2', `<h2>${words(1, 8)}</h2>`, `<h2 data-ovf="1">${words(6, 8)}</h2>`],
    ['a code block', 'pre', `<pre><code>${words(1, 8)}</code></pre>`, `<pre data-ovf="1"><code>${words(6, 8)}</code></pre>`],
  ])('cuts %s inside without marking a continuation', (_name, tag, block, tail) => {
    const a = makeEditor(`<p>a</p><p>b</p><p>c</p>${block}`);
    caretAtStart(a);
    const h = harness(() => null);
    pushOverflow(a, h.ctx);
    // Only a paragraph split moves the cut past the blank; the receiving page drops it when it reads the HTML.
    expect(
      h.overflows[0].html.replace(`<${tag} data-ovf="1"> `, `<${tag} data-ovf="1">`).replace('<code> ', '<code>').startsWith(tail),
    ).toBe(true);
    expect(a.state.doc.child(3).textContent).toBe(words(1, 5));
    expect(h.overflows[0].html).not.toContain('data-cont');
  });

  describe('a tail longer than a page, for pages off the spread', () => {
    // Words 1–20 fill this page; blank pages of four lines follow.
    const blank = (): NextPage => ({ page: record('B'), editor: null });
    const texts = (htmls: string[]) => htmls.map((h) => htmlToDoc(a!.schema, h).textContent.trim());
    let a: Editor | null = null;

    it('cuts whole pages ahead from this layout and hands on only the rest', () => {
      a = makeEditor(`<p>${words(1, 70)}</p><h2>${words(71, 73)}</h2>`);
      caretAtStart(a);
      const h = harness(blank);
      h.ctx.measure = gridGeometry({ rows: ROWS, columns: COLUMNS, blankRows: ROWS });
      pushOverflow(a, h.ctx);
      expect(a.getHTML()).toBe(`<p>${words(1, 20)} </p>`);
      expect(h.overflows).toHaveLength(1);
      const { pages = [], html, blocks } = h.overflows[0];
      expect(texts(pages)).toEqual([words(21, 40), words(41, 60)]);
      // Each whole page continues the paragraph the page before it ends in.
      for (const p of pages) expect(p.startsWith('<p data-cont="1" data-ovf="1">')).toBe(true);
      expect(texts([html])).toEqual([`${words(61, 70)}${words(71, 73)}`]);
      expect(html).toMatch(/^<p data-cont="1" data-ovf="1">.*<\/p><h2 data-ovf="1">/);
      expect(blocks).toBe(3);
    });

    it('leaves the page holding the caret, and what follows it, as the rest', () => {
      a = makeEditor(`<p>${words(1, 70)}</p>`);
      a.view.focus();
      const inWord = htmlToDoc(a.schema, `<p>${words(1, 50)}</p>`).content.size - 2;
      a.view.dispatch(a.state.tr.setSelection(TextSelection.create(a.state.doc, inWord)));
      const h = harness(blank);
      h.ctx.measure = gridGeometry({ rows: ROWS, columns: COLUMNS, blankRows: ROWS });
      pushOverflow(a, h.ctx);
      const { pages = [], html, caretMoved, caretFromEnd } = h.overflows[0];
      expect(texts(pages)).toEqual([words(21, 40)]);
      expect(texts([html])).toEqual([words(41, 70)]);
      expect(caretMoved).toBe(true);
      // Still counted from the end of everything carried, as the rest ends where the tail did.
      expect(caretFromEnd).toBe(htmlToDoc(a.schema, `<p>${words(1, 70)}</p>`).content.size - 1 - inWord);
    });

    it('cuts whole pages ahead for a blank next page on show too', () => {
      a = makeEditor(`<p>${words(1, 70)}</p>`);
      const b = makeEditor('');
      const h = harness(() => ({ page: record('B'), editor: b }));
      h.ctx.measure = gridGeometry({ rows: ROWS, columns: COLUMNS, blankRows: ROWS });
      pushOverflow(a, h.ctx);
      expect(texts(h.overflows[0].pages ?? [])).toEqual([words(21, 40), words(41, 60)]);
      expect(texts([h.overflows[0].html])).toEqual([words(61, 70)]);
    });

    it.each([
      ['holding text', '<p>own</p>', {}],
      ['showing its title row', '', { title: 'Heading' }],
    ])('hands the whole tail to a next page on show %s', (_case, content, over) => {
      a = makeEditor(`<p>${words(1, 70)}</p>`);
      const b = makeEditor(content);
      const h = harness(() => ({ page: { ...record('B', content), ...over }, editor: b }));
      h.ctx.measure = gridGeometry({ rows: ROWS, columns: COLUMNS, blankRows: ROWS });
      pushOverflow(a, h.ctx);
      expect(h.overflows[0].pages).toBeUndefined();
      expect(texts([h.overflows[0].html])).toEqual([words(21, 70)]);
    });
  });

  it('finds the same last fitting position from any guess as a plain bisection', () => {
    // Line bottoms of 600 positions on 20-position lines, as a long paragraph has them.
    const lines = (pos: number) => (Math.floor(pos / 20) + 1) * 10;
    const g = { lineBottom: lines } as unknown as FlowGeometry;
    for (const bottom of [5, 10, 95, 1000, 6000]) {
      const plain =
        Array.from({ length: 600 }, (_, p) => p)
          .filter((p) => p >= 100 && lines(p) <= bottom)
          .pop() ?? 100;
      for (const guess of [0, 100, 101, 150, 399, 400, 599, 600, 900]) {
        expect(lastFitting(g, 100, 599, bottom, guess), `bottom ${bottom}, guess ${guess}`).toBe(plain);
      }
    }
  });

  it('never pushes a first block taller than the page, nor anything behind it', () => {
    const html = `<figure data-pageimage="1"><img src="${PNG}" width="200" height="300"></figure><p>${words(1, 10)}</p>`;
    const a = makeEditor(html);
    const before = a.getHTML();
    const h = harness(() => null);
    pushOverflow(a, h.ctx);
    expect(a.getHTML()).toBe(before);
    expect(h.overflows).toEqual([]);
  });

  it.each([
    ['white space after line breaks', `<p>${words(1, 20)}<br><br>   </p>`],
    ['an empty final paragraph', `<p>${words(1, 20)}</p><p></p>`],
  ])('drops a tail of %s without making a page', (_name, html) => {
    const a = makeEditor(html);
    caretAtStart(a);
    const h = harness(() => null);
    pushOverflow(a, h.ctx);
    expect(a.state.doc.textContent).toBe(words(1, 20));
    expect(h.overflows).toEqual([]);
  });

  it('takes the caret along and holds typing until the next page shows it', () => {
    const a = makeEditor(`<p>${words(1, 21)}</p>`);
    a.commands.setTextSelection(a.state.doc.content.size - 1);
    a.view.focus();
    const h = harness(() => null);
    pushOverflow(a, h.ctx);
    expect(h.overflows).toEqual([{ html: '<p data-cont="1" data-ovf="1">w21</p>', blocks: 1, caretMoved: true, caretFromEnd: 0 }]);
    expect(isHoldingPage('A')).toBe(true);
  });

  it.each([
    ['a continuing page', '<p data-cont="1">w22 w23</p>', 'w21 w22 w23'],
    ['a page of its own', '<p>mine</p>', 'w21\nmine'],
  ])('puts a caret taken along inside a word back inside it on %s', (_name, next, text) => {
    // Typing in the last word of a full page: the word goes on, and so does the caret, before its last letter.
    const a = makeEditor(`<p>${words(1, 21)}</p>`);
    a.commands.setTextSelection(a.state.doc.content.size - 2);
    a.view.focus();
    const h = harness(() => null);
    pushOverflow(a, h.ctx);
    const { html, caretFromEnd } = h.overflows[0];
    expect(caretFromEnd).toBe(1);
    const b = makeEditor(next);
    const caret = prependOverflow(b, html, caretFromEnd);
    expect(b.state.doc.textBetween(1, caret, '\n')).toBe('w2');
    expect(b.state.doc.textBetween(1, b.state.doc.content.size - 1, '\n')).toBe(text);
  });

  it('leaves the focus where the user writes when a page without it is pushed', () => {
    const a = makeEditor(`<p>${words(1, 21)}</p>`);
    a.commands.setTextSelection(a.state.doc.content.size - 1);
    const h = harness(() => null);
    pushOverflow(a, h.ctx);
    expect(h.overflows[0].caretMoved).toBe(false);
    expect(isHoldingPage('A')).toBe(false);
  });

  it('makes the deletion an ordinary undo step of the pushed page', () => {
    const a = makeEditor(`<p>${words(1, 20)}</p>`);
    a.commands.focus('end');
    a.commands.insertContent(' w21');
    a.view.dispatch(closeHistory(a.state.tr));
    const depth = undoDepth(a.state);
    pushOverflow(a, harness(() => null).ctx);
    expect(undoDepth(a.state)).toBe(depth + 1);
    a.commands.undo();
    expect(a.state.doc.textContent).toBe(`${words(1, 21)}`);
  });
});

describe('planPushCut', () => {
  it('stops at or before the document start and at its end', () => {
    const doc = htmlToDoc(makeEditor('').schema, '<p>ab</p><p>cd</p>');
    expect(planPushCut(doc, 0)).toBeNull();
    expect(planPushCut(doc, doc.content.size)).toBeNull();
    expect(planPushCut(doc, 3)).toEqual({ cut: 4, split: false });
    expect(planPushCut(doc, 5)).toEqual({ cut: 5, split: false });
    expect(planPushCut(doc, 6)).toEqual({ cut: 6, split: true });
  });

  it('sees no visible text in tags, blanks and &nbsp; alone', () => {
    expect(hasVisibleText('<p data-ovf="1"> &nbsp; <br></p>')).toBe(false);
    expect(hasVisibleText('<p>&amp;</p>')).toBe(true);
  });
});

describe('mostFitting', () => {
  it.each([
    [1, 0],
    [1, 1],
    [7, 0],
    [7, 3],
    [7, 4],
    [7, 7],
    [8, 8],
    [20_000, 1],
    [20_000, 12_345],
    [20_000, 20_000],
    [64, 5],
  ])('of %i words finds the %i that fit, trying only counts between 1 and all of them', (n, fitting) => {
    const tried: number[] = [];
    const found = mostFitting(n, (m) => {
      tried.push(m);
      return m <= fitting;
    });
    expect(found).toBe(fitting);
    expect(tried.every((m) => m >= 1 && m <= n)).toBe(true);
  });

  it.each([
    [20_000, 0],
    [20_000, 3],
    [20_000, 700],
    [65, 1],
  ])('of %i words, where %i fit, never tries more than twice that plus one', (n, fitting) => {
    const tried: number[] = [];
    mostFitting(n, (m) => {
      tried.push(m);
      return m <= fitting;
    });
    expect(Math.max(...tried)).toBeLessThanOrEqual(2 * fitting + 1);
  });
});

describe('pullBack', () => {
  it('brings back as many words of a continuation as fit, into the same paragraph', () => {
    const a = makeEditor(`<p>${words(1, 15)} </p>`);
    const b = makeEditor(`<p data-cont="1" data-ovf="1">${words(16, 30)}</p><p>mine</p>`);
    caretAtStart(a);
    const h = harness(() => ({ page: record('B'), editor: b }));
    expect(pullBack(a, h.ctx)).toBe(true);
    expect(a.getHTML()).toBe(`<p>${words(1, 20)} </p>`);
    expect(b.getHTML()).toBe(`<p data-cont="1" data-ovf="1">${words(21, 30)}</p><p>mine</p>`);
  });

  it('undoes a push exactly: no double blank, one blank where the page part lacks it', () => {
    const a = makeEditor(`<p>${words(1, 23)}</p>`);
    caretAtStart(a);
    const h = harness(() => null);
    pushOverflow(a, h.ctx);
    const b = makeEditor(h.overflows[0].html);
    const back = harness(() => ({ page: record('B'), editor: b }));
    expect(pullBack(a, back.ctx)).toBe(false);
    a.commands.deleteRange({ from: 1, to: 5 });
    expect(pullBack(a, back.ctx)).toBe(true);
    expect(a.state.doc.textContent).toBe(`${words(2, 21)} `);
    expect(b.getHTML()).toBe(`<p data-cont="1" data-ovf="1">${words(22, 23)}</p>`);

    const c = makeEditor('<p>abc</p>');
    const d = makeEditor('<p data-cont="1">def ghi</p>');
    pullBack(c, harness(() => ({ page: record('B'), editor: d })).ctx);
    expect(c.getHTML()).toBe('<p>abc def ghi</p>');
  });

  it('takes words off a live next page at its own positions, blanks at its edges included', () => {
    const a = makeEditor('<p>one</p>');
    const b = makeEditor('<p>typed</p><p>more</p>');
    // Blanks at the edges of a paragraph live in the document but do not survive its HTML.
    b.view.dispatch(b.state.tr.insertText('  ', 1).insertText(' ', 8));
    expect(b.state.doc.firstChild!.textContent).toBe('  typed ');
    joinWithNext(a, harness(() => ({ page: record('B'), editor: b })).ctx);
    expect(a.state.doc.textContent).toBe('one  typed more');
    expect(b.state.doc.textContent).toBe('');
  });

  it('leaves a block typed on the next page, but Backspace at its start brings it', () => {
    const a = makeEditor('<p>one</p>');
    const b = makeEditor('<p>typed here</p><p>more</p>');
    const h = harness(() => ({ page: record('B'), editor: b }));
    expect(pullBack(a, h.ctx)).toBe(false);
    expect(b.getHTML()).toBe('<p>typed here</p><p>more</p>');
    joinWithNext(a, h.ctx);
    expect(a.getHTML()).toBe('<p>one</p><p>typed here</p><p>more</p>');
    expect(a.state.selection.from).toBe(4);
  });

  it('stays out of both pages\u2019 undo histories', () => {
    const a = makeEditor(`<p>${words(1, 5)} </p>`);
    const b = makeEditor(`<p data-cont="1">${words(6, 8)}</p>`);
    const depths = [undoDepth(a.state), undoDepth(b.state)];
    pullBack(a, harness(() => ({ page: record('B'), editor: b })).ctx);
    expect(a.state.doc.textContent).toBe(`${words(1, 8)}`);
    expect([undoDepth(a.state), undoDepth(b.state)]).toEqual(depths);
  });

  it('writes a page that is not on show, with the rest of its paragraph still continuing', async () => {
    const a = makeEditor(`<p>${words(1, 15)} </p>`);
    const h = harness(() => ({ page: record('B', `<p data-cont="1" data-ovf="1">${words(16, 22)}</p>`), editor: null }));
    expect(pullBack(a, h.ctx)).toBe(true);
    await vi.waitFor(() => expect(h.writes).toHaveLength(1));
    expect(h.writes[0]).toEqual({ pageId: 'B', html: `<p data-cont="1" data-ovf="1">${words(21, 22)}</p>` });
    expect(a.state.doc.textContent).toBe(`${words(1, 20)} `);
  });

  it('takes the words off this page again when the write of the next page fails', async () => {
    const a = makeEditor(`<p>${words(1, 15)} </p>`);
    const errors: unknown[] = [];
    const h = harness(
      () => ({ page: record('B', `<p data-cont="1" data-ovf="1">${words(16, 22)}</p>`), editor: null }),
      () => Promise.reject(new Error('disk full')),
    );
    h.ctx.onWriteError = (err) => errors.push(err);
    expect(pullBack(a, h.ctx)).toBe(true);
    // Typing while the write is under way stays.
    a.commands.insertContentAt(1, 'new ');
    await vi.waitFor(() => expect(errors).toHaveLength(1));
    expect(a.state.doc.textContent).toBe(`new ${words(1, 15)}`);
    expect(h.writes).toEqual([]);
  });
});

describe('joinWithNext', () => {
  it('deletes the last character of a full page when the next page is empty', () => {
    const a = makeEditor(`<p>${words(1, 20)}</p>`);
    const b = makeEditor('<p></p>');
    joinWithNext(a, harness(() => ({ page: record('B'), editor: b })).ctx);
    expect(a.state.doc.textContent).toBe(words(1, 20).slice(0, -1));
  });

  it('brings the empty line back when the previous page has room, caret at the end of its text', () => {
    const a = makeEditor('<p>one</p><p>two</p>');
    const b = makeEditor('<p></p>');
    joinWithNext(a, harness(() => ({ page: record('B'), editor: b })).ctx);
    expect(a.getHTML()).toBe('<p>one</p><p>two</p><p></p>');
    expect(a.state.doc.textContent).toBe('onetwo');
    expect(a.state.selection.from).toBe(9);
  });

  it.each([
    ['push', (a: Editor, ctx: FlowContext) => pushOverflow(a, ctx)],
    ['pull', (a: Editor, ctx: FlowContext) => void pullBack(a, ctx, { join: true })],
    ['join', (a: Editor, ctx: FlowContext) => joinWithNext(a, ctx)],
  ])('leaves a page that is in no editor wrap as it is: %s', (_name, step) => {
    // Its layout cannot be read (it is leaving the screen): nothing may be moved or deleted on a guess.
    const a = makeEditor(`<p>${words(1, 30)}</p><p></p>`);
    const b = makeEditor('<p></p>');
    const h = harness(() => ({ page: record('B'), editor: b }));
    delete h.ctx.measure;
    const before = a.getHTML();
    step(a, h.ctx);
    expect(a.getHTML()).toBe(before);
    expect(h.overflows).toEqual([]);
  });

  it('counts a page of one blank paragraph as empty, and one of two blocks as not', () => {
    const schema = makeEditor('').schema;
    expect(isEmptyPage(htmlToDoc(schema, '<p>  </p>'))).toBe(true);
    expect(isEmptyPage(htmlToDoc(schema, '<p></p><p></p>'))).toBe(false);
  });
});

describe('receiving pushed text', () => {
  const tail = `<p data-cont="1" data-ovf="1">${words(21, 22)} </p>`;
  const next = `<p data-cont="1" data-ovf="1">${words(23, 24)}</p><p>mine</p>`;
  const joined = `<p data-cont="1" data-ovf="1">${words(21, 24)}</p><p>mine</p>`;

  it('joins a continuation on the receiving page, live and stored alike', () => {
    const b = makeEditor(next);
    const caret = prependOverflow(b, tail);
    expect(b.getHTML()).toBe(joined);
    expect(b.state.doc.textBetween(1, caret)).toBe(`${words(21, 22)} `);
    expect(prependOverflowRecord(b.schema, tail, next)).toEqual({ html: joined, caretPos: caret });
    expect(prependOverflowRecord(b.schema, tail, '').caretPos).toBe(caret);
  });

  it('keeps a blank typed just before the cut, where the caret goes on', () => {
    const b = makeEditor('<p></p>');
    const caret = prependOverflow(b, '<p data-cont="1" data-ovf="1">cedar </p>');
    expect(b.state.doc.textBetween(1, caret)).toBe('cedar ');
  });

  it('puts a blank between a carried word and the continuation, with the caret before it', () => {
    const b = makeEditor('<p data-cont="1">alpha beta</p>');
    const caret = prependOverflow(b, '<p data-cont="1" data-ovf="1">o</p>');
    expect(b.state.doc.textContent).toBe('o alpha beta');
    expect(caret).toBe(2);
  });

  it('puts blocks in front of a page that does not continue, with the continuation mark only first', () => {
    const b = makeEditor('<p>mine</p>');
    prependOverflow(b, '<ul data-ovf="1"><li><p>x</p></li></ul>');
    expect(b.getHTML()).toBe('<ul data-ovf="1"><li><p>x</p></li></ul><p>mine</p>');
    expect(prependOverflowHtml(b.schema, '<ul data-ovf="1"><li><p>x</p></li></ul>', '<p data-cont="1">y</p>')).toBe(
      '<ul data-ovf="1"><li><p>x</p></li></ul><p>y</p>',
    );
    expect(prependOverflowHtml(b.schema, tail, '')).toBe(tail);
  });
});
