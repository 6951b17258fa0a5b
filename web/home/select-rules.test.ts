import { describe, expect, it } from 'vitest';
import {
  canSelectAll,
  mergeNote,
  mergeOrderText,
  mergeTitle,
  pickBadge,
  pickedNotebooks,
  printOrderText,
  selectAllPicks,
  sheetSide,
  togglePick,
} from './select-rules';

const ids = (...xs: string[]) => xs.map((id) => ({ id, title: id.toUpperCase() }));

describe('picks', () => {
  it('keep their order, and unpicking closes the gap', () => {
    let picks: string[] = [];
    for (const id of ['a', 'b', 'c']) picks = togglePick(picks, id);
    picks = togglePick(picks, 'a');
    expect(picks).toEqual(['b', 'c']);
    expect(['a', 'b', 'c'].map((id) => pickBadge(picks, id))).toEqual(['', '1', '2']);
    expect(togglePick(picks, 'a')).toEqual(['b', 'c', 'a']);
  });

  it('map to notebooks in pick order, passing over vanished ids', () => {
    expect(pickedNotebooks(['c', 'gone', 'a'], ids('a', 'b', 'c')).map((n) => n.id)).toEqual(['c', 'a']);
  });
});

describe('Select all', () => {
  it.each([
    ['no notebooks shown', [], [], false],
    ['nothing picked', [], ['a', 'b'], true],
    ['all shown already picked in shelf order', ['a', 'b'], ['a', 'b'], false],
    ['all shown picked in another order', ['b', 'a'], ['a', 'b'], true],
    ['two hidden picks, two others shown', ['x', 'y'], ['a', 'b'], true],
    ['a hidden pick beside every shown one', ['a', 'b', 'x'], ['a', 'b'], true],
  ])('%s', (_name, picks, shown, enabled) => {
    expect(canSelectAll(picks, ids(...shown))).toBe(enabled);
  });

  it('picks the shown notebooks in shelf order and drops the rest', () => {
    expect(selectAllPicks(ids('b', 'a'))).toEqual(['b', 'a']);
  });
});

describe('merge texts', () => {
  it.each([
    ['  Trip  ', 'Notebook #2', 'Trip'],
    ['   ', 'Notebook #2', 'Notebook #2'],
    ['', 'Notebook #1', 'Notebook #1'],
  ])('title of %j with default %s', (name, suggested, title) => {
    expect(mergeTitle(name, suggested)).toBe(title);
  });

  it('quote the title and say where the originals went', () => {
    expect(mergeNote('Notebook #2', true)).toBe('Merged into “Notebook #2”. The originals are in Trash.');
    expect(mergeNote('Trip', false)).toBe('Merged into “Trip”. The originals were kept.');
    expect(mergeOrderText(ids('b', 'c'))).toBe('Pages are joined in the order you selected them: B → C.');
  });
});

it('print texts and sheet sides', () => {
  expect(
    printOrderText([
      { title: 'A', pageCount: 3 },
      { title: 'B', pageCount: 1 },
    ]),
  ).toBe('In selection order: A (3 pages), B (1 pages).');
  expect([1, 2, 3].map(sheetSide)).toEqual(['right', 'left', 'right']);
});
