// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { page } from '../data/test-support/fixtures';
import {
  createUndoFilter,
  firstSpread,
  isSwipeExempt,
  journalOwnsUndo,
  keepUnchangedPages,
  keyAction,
  pageInfo,
  spreadScale,
  swipeTurn,
  turnDestination,
  wheelTurn,
  type KeyContext,
  type KeyFacts,
} from './notebook-rules';
import { notebookIdOfLinks } from '../shell/notebook-links';

describe('first spread from lastPage', () => {
  it.each([
    [7, 10, 3],
    [8, 10, 3],
    [11, 10, 0],
    [undefined, 10, 0],
    [1, 10, 0],
    [3, 4, 1],
    [5, 4, 0],
    [9, 9, 4],
  ])('lastPage %s of %i pages opens spread %i', (lastPage, count, spread) => {
    expect(firstSpread(lastPage, count)).toBe(spread);
  });
});

describe('scale of the book', () => {
  it('fits 1200 × 800 by its height', () => {
    expect(spreadScale(1200, 800)).toBeCloseTo(780 / 760, 10);
  });
  it.each([
    [100, 100, 0.3],
    [0, 0, 0.3],
    [5000, 4000, 1.2],
    [1160, 5000, 1],
  ])('%i × %i gives %f', (w, h, s) => {
    expect(spreadScale(w, h)).toBeCloseTo(s, 10);
  });
});

describe('wheel turns', () => {
  it.each([
    [80, 60, 5000, 0, null],
    [90, 60, 5000, 0, 'next'],
    [-90, 0, 5000, 0, 'prev'],
    [59, 0, 5000, 0, null],
    [60, 0, 5000, 0, 'next'],
    [100, 0, 1000, 200, null],
    [100, 0, 1100, 200, 'next'],
  ] as const)('dx %i dy %i at %i (last %i): %s', (dx, dy, now, last, turn) => {
    expect(wheelTurn(dx, dy, now, last)).toBe(turn);
  });
});

describe('swipe turns', () => {
  it.each([
    [-70, 30, 'next'],
    [70, -30, 'prev'],
    [-59, 0, null],
    [-60, 36, 'next'],
    [-60, 37, null],
  ] as const)('dx %i dy %i: %s', (dx, dy, turn) => {
    expect(swipeTurn(dx, dy)).toBe(turn);
  });

  it('never starts on page text, objects or controls', () => {
    document.body.innerHTML = `<div class="spread-stage"><div class="page"><div class="ProseMirror"><p id="t">x</p></div>
      <div class="placed-image"><span id="img"></span></div><button class="corner" id="c"></button></div><div id="bare"></div></div>`;
    for (const id of ['t', 'img', 'c']) expect(isSwipeExempt(document.getElementById(id))).toBe(true);
    expect(isSwipeExempt(document.getElementById('bare'))).toBe(false);
  });
});

describe('undo repeat filter', () => {
  it('lets one of two same-kind requests within 120 ms through', () => {
    const pass = createUndoFilter();
    expect([pass('undo', 1000), pass('undo', 1119), pass('undo', 1240), pass('redo', 1241), pass('undo', 1250)]).toEqual([
      true,
      false,
      true,
      true,
      true,
    ]);
  });
});

describe('undo belongs to the journal', () => {
  it('except in a field outside every page', () => {
    document.body.innerHTML = `<div class="toolbar"><input id="link"></div>
      <div class="page"><input id="title"><div class="ProseMirror" id="text"></div></div>`;
    expect(journalOwnsUndo(document.getElementById('link'))).toBe(false);
    expect(journalOwnsUndo(document.getElementById('title'))).toBe(true);
    expect(journalOwnsUndo(document.getElementById('text'))).toBe(true);
    expect(journalOwnsUndo(document.body)).toBe(true);
  });
});

describe('keyboard table', () => {
  const idle: KeyContext = {
    panelOpen: false,
    inPageText: true,
    bothEditors: true,
    spreadSelection: false,
    journalOwnsUndo: true,
    inEditable: true,
  };
  const key = (k: string, mods: Partial<KeyFacts> = {}): KeyFacts => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    isComposing: false,
    ...mods,
  });
  const ctrl = { ctrlKey: true };
  const selected = { ...idle, spreadSelection: true };
  const outside = { ...idle, inPageText: false, inEditable: false };
  it.each([
    ['Ctrl+F', key('f', ctrl), idle, 'search'],
    ['Ctrl+Shift+F with a panel open', key('F', { ctrlKey: true, shiftKey: true }), { ...idle, panelOpen: true }, 'search'],
    ['Meta+A in page text', key('a', { metaKey: true }), idle, 'select-both'],
    ['Ctrl+A with one editor', key('a', ctrl), { ...idle, bothEditors: false }, null],
    ['Ctrl+A outside the text', key('a', ctrl), outside, null],
    ['Ctrl+Shift+A', key('A', { ctrlKey: true, shiftKey: true }), idle, null],
    ['Ctrl+A with a panel open', key('a', ctrl), { ...idle, panelOpen: true }, null],
    ['Backspace over a selection', key('Backspace'), selected, 'delete-selection'],
    ['Delete over a selection', key('Delete'), selected, 'delete-selection'],
    ['Ctrl+Backspace over a selection', key('Backspace', ctrl), selected, null],
    ['a letter over a selection', key('x'), selected, 'type-over-selection'],
    ['a capital over a selection', key('X', { shiftKey: true }), selected, 'type-over-selection'],
    ['Enter over a selection', key('Enter'), selected, 'type-over-selection'],
    ['a letter while composing', key('x', { isComposing: true }), selected, null],
    ['Alt+letter over a selection', key('x', { altKey: true }), selected, null],
    ['Escape over a selection', key('Escape'), selected, 'clear-selection'],
    ['Home over a selection', key('Home'), selected, 'clear-selection'],
    ['Backspace with no selection', key('Backspace'), idle, null],
    ['Ctrl+Z', key('z', ctrl), idle, 'undo'],
    ['Ctrl+Shift+Z', key('Z', { ctrlKey: true, shiftKey: true }), idle, 'redo'],
    ['Ctrl+Y', key('y', ctrl), idle, 'redo'],
    ['Ctrl+Alt+Z', key('z', { ctrlKey: true, altKey: true }), idle, null],
    ['Ctrl+Z in the toolbar field', key('z', ctrl), { ...idle, journalOwnsUndo: false }, null],
    ['Ctrl+Z with a panel open', key('z', ctrl), { ...idle, panelOpen: true }, null],
    ['ArrowRight outside text', key('ArrowRight'), outside, 'next'],
    ['Shift+ArrowLeft outside text', key('ArrowLeft', { shiftKey: true }), outside, 'prev'],
    ['ArrowRight in the text', key('ArrowRight'), idle, null],
    ['ArrowRight with a panel open', key('ArrowRight'), { ...outside, panelOpen: true }, null],
  ] as const)('%s', (_name, facts, ctx, action) => {
    expect(keyAction(facts, ctx)).toBe(action);
  });
});

describe('turn destination', () => {
  it.each([
    [1, 4, 1, false],
    [2, 4, 2, true],
    [9, 4, 2, true],
    [3, 7, 3, false],
    [4, 7, 4, true],
  ])('to %i of %i pages: %i, appending %s', (target, count, to, append) => {
    expect(turnDestination(target, count)).toEqual({ to, append });
  });
});

describe('page information', () => {
  it('names both pages, the count and the spread', () => {
    expect(pageInfo(5, 6, 6, 2)).toEqual({ text: 'Page 5–6 / 6', title: 'Spread 3 of 3' });
    expect(pageInfo(7, undefined, 7, 3)).toEqual({ text: 'Page 7– / 7', title: 'Spread 4 of 4' });
  });
});

describe('notebook links', () => {
  it.each([
    [['quillet://open/abc-123'], 'abc-123'],
    [['quillet://open/abc-123?from=desktop'], 'abc-123'],
    [['quillet://open/abc-123/more'], 'abc-123'],
    [['QUILLET://open/abc-123'], null],
    [['quillet://OPEN/abc'], null],
    [['quillet://open/'], null],
    [['quillet://open/?x'], null],
    [['https://open/abc'], null],
    [['quillet://open/first', 'quillet://open/second'], 'first'],
    [['nothing', 'quillet://open/second'], null],
    [[], null],
    [null, null],
  ])('%j: %s', (urls, id) => {
    expect(notebookIdOfLinks(urls)).toBe(id);
  });
});

describe('keepUnchangedPages', () => {
  const at = (id: string, pageNumber: number) => page('n', pageNumber, { id, contentHTML: `<p>${id}</p>` });
  const shown = [at('a', 1), at('b', 2)];
  const fresh = () => shown.map((p) => ({ ...p }));

  it('keeps the shown list when a fresh answer holds the same records', () => {
    expect(keepUnchangedPages(fresh(), shown)).toBe(shown);
    expect(keepUnchangedPages(fresh(), undefined)).not.toBe(shown);
  });

  it.each([
    ['a write', { updatedAt: 2, contentHTML: '<p>b2</p>' }],
    ['a bookmark', { bookmarked: true }],
    ['a renumbering', { pageNumber: 3 }],
    ['new text in the same millisecond', { contentHTML: '<p>b3</p>' }],
    [
      'a moved picture in the same millisecond',
      { images: [{ id: 'i', blob: new Blob(['x']), x: 5, y: 5, width: 9, height: 9, rotation: 0 }] },
    ],
    ['a new title in the same millisecond', { title: 'Later' }],
    ['a drawing in the same millisecond', { ink: new Blob(['ink']) }],
  ])('takes the fresh record of a page changed by %s and keeps the other', (_, change) => {
    const next = fresh();
    Object.assign(next[1], change);
    const list = keepUnchangedPages(next, shown);
    expect(list).not.toBe(shown);
    expect(list[0]).toBe(shown[0]);
    expect(list[1]).toBe(next[1]);
  });

  it('follows added, removed and reordered pages', () => {
    const added = [...fresh(), at('c', 3)];
    expect(keepUnchangedPages(added, shown).map((p) => p.id)).toEqual(['a', 'b', 'c']);
    const removed = keepUnchangedPages([{ ...shown[1], pageNumber: 1 }], shown);
    expect(removed.map((p) => [p.id, p.pageNumber])).toEqual([['b', 1]]);
    expect(keepUnchangedPages(fresh().reverse(), shown).map((p) => p.id)).toEqual(['b', 'a']);
  });
});
