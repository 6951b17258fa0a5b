// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import type { Page } from '../data/records';
import { page as fixturePage } from '../data/test-support/fixtures';
import {
  BOTH_PARTS_SAVED,
  CHOOSE_A_PAGE,
  PDF_SAVED,
  SOMETHING_WENT_WRONG,
  bookletHint,
  chosenPages,
  countLine,
  exportName,
  exportedMessage,
  failureMessage,
  isBlankPage,
  messageClass,
  parsePageList,
  pickPages,
  type PageChoiceState,
} from './page-choice';

const page = (pageNumber: number, fields: Partial<Page> = {}) => fixturePage('nb', pageNumber, fields);

const twelve = Array.from({ length: 12 }, (_, i) => page(i + 1, i % 2 ? {} : { contentHTML: `<p>page ${i + 1}</p>` }));
const numbers = (pages: Page[]) => pages.map((p) => p.pageNumber);
const state = (fields: Partial<PageChoiceState>): PageChoiceState => ({
  choice: 'current',
  from: '1',
  to: '12',
  list: '',
  skipBlank: false,
  ...fields,
});

describe('parsePageList', () => {
  it.each([
    ['4, 7, 11, 18', [4, 7, 11]],
    ['7, 1-3, 2', [1, 2, 3, 7]],
    ['1-3, 7', [1, 2, 3, 7]],
    ['9 - 3', [3, 4, 5, 6, 7, 8, 9]],
    ['0, 5 -6, 6, x', [5, 6]],
    ['007', [7]],
    ['3-, -3, 3 5, 3.5, +3', []],
    ['10-99', [10, 11, 12]],
    ['', []],
    ['garbage, 1-2-3, ５', []],
  ])('%j chooses %j of 12 pages', (text, expected) => {
    expect(parsePageList(text, 12)).toEqual(expected);
  });

  it('visits only the pages that exist of a huge range', () => {
    // Each page visited is added once: 40 for the first range, 38 for the second.
    const add = vi.spyOn(Set.prototype, 'add');
    let chosen: number[];
    let visits: number;
    try {
      chosen = parsePageList('1-99999999999, 99999999999-3', 40);
    } finally {
      visits = add.mock.calls.length;
      add.mockRestore();
    }
    expect(chosen).toHaveLength(40);
    expect(visits).toBe(78);
  });
});

describe('the chosen pages', () => {
  it.each<[Partial<PageChoiceState>, number[]]>([
    [{ choice: 'current' }, [5]],
    [{ choice: 'all' }, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]],
    [{ choice: 'range', from: '9', to: '3' }, [3, 4, 5, 6, 7, 8, 9]],
    [{ choice: 'range', from: '', to: '3' }, []],
    [{ choice: 'range', from: '11', to: '40' }, [11, 12]],
    [{ choice: 'list', list: '1-3, 7' }, [1, 2, 3, 7]],
    [{ choice: 'list', list: '13, 0, x' }, []],
    [{ choice: 'all', skipBlank: true }, [1, 3, 5, 7, 9, 11]],
    [{ choice: 'current', skipBlank: true }, [5]],
  ])('%j gives pages %j with page 5 current', (fields, expected) => {
    expect(numbers(chosenPages(twelve, 5, state(fields)))).toEqual(expected);
  });

  it('drops a blank current page when blank pages are skipped', () => {
    expect(chosenPages(twelve, 4, state({ skipBlank: true }))).toEqual([]);
  });

  it('keeps the order of the pages whatever the order of the numbers', () => {
    expect(numbers(pickPages(twelve, [9, 2, 2, 40]))).toEqual([2, 9]);
  });
});

describe('isBlankPage', () => {
  const ink = new Blob([new Uint8Array([1])]);
  it.each<[string, boolean, Partial<Page>]>([
    ['a new page', true, {}],
    ['empty paragraphs and no-break spaces', true, { contentHTML: '<p></p><p>&nbsp;\u00a0</p><p><br></p>', title: ' \u00a0 ' }],
    ['a title', false, { title: 'Monday' }],
    ['text', false, { contentHTML: '<p>hi</p>' }],
    ['a picture', false, { images: [{ id: 'i' } as Page['images'][number]] }],
    ['a shape', false, { shapes: [{ id: 's' } as NonNullable<Page['shapes']>[number]] }],
    ['ink', false, { ink }],
    ['an old record without shapes', true, { shapes: undefined }],
  ])('%s → blank %s', (_, blank, fields) => {
    expect(isBlankPage(page(1, fields))).toBe(blank);
  });
});

describe('the dialog texts', () => {
  it.each([
    [0, false, '0 pages selected. Enable “Background graphics” in the print dialog to keep paper and lines.'],
    [1, true, '1 page selected.'],
    [1, false, '1 page selected. Enable “Background graphics” in the print dialog to keep paper and lines.'],
    [12, true, '12 pages selected.'],
  ])('counts %i pages (plain %s)', (n, plain, text) => {
    expect(countLine(n, plain)).toBe(text);
  });

  it('explains each printer and then how the pages are ordered', () => {
    expect(bookletHint('single-back')).toMatch(/^Two PDFs are saved\. Print part 1 first\. Turn the printed pile over/);
    expect(bookletHint('duplex-short')).toMatch(/“flip on short edge”\. .* try the other printer choice\.$/);
  });

  it.each([
    [true, false, 'single-front', PDF_SAVED],
    [true, true, 'duplex-long', PDF_SAVED],
    [true, true, 'single-front', BOTH_PARTS_SAVED],
    [true, true, 'single-back', BOTH_PARTS_SAVED],
    [false, true, 'single-back', null],
  ] as const)('saved %s, booklet %s, printer %s → %s', (saved, booklet, printer, message) => {
    expect(exportedMessage(saved, booklet, printer)).toBe(message);
  });

  it.each([
    [new Error('No pages selected'), 'No pages selected', 'error-text'],
    [new Error('Could not render a page'), 'Could not render a page', 'error-text'],
    [new Error('Could not open the Save dialog: no portal'), 'Could not open the Save dialog: no portal', 'error-text'],
    ['Permission denied', SOMETHING_WENT_WRONG, 'error-text'],
    [new Error(''), SOMETHING_WENT_WRONG, 'error-text'],
    [undefined, SOMETHING_WENT_WRONG, 'error-text'],
  ])('shows the failure %j as %j', (err, text, style) => {
    expect(failureMessage(err)).toBe(text);
    expect(messageClass(text)).toBe(style);
  });

  it('styles success dim and the rest as errors', () => {
    expect(messageClass(PDF_SAVED)).toBe('dim');
    expect(messageClass(BOTH_PARTS_SAVED)).toBe('dim');
    expect(messageClass(CHOOSE_A_PAGE)).toBe('error-text');
    // A failure's own sentence stays an error whatever its last word.
    expect(messageClass('The page could not be saved.')).toBe('error-text');
  });

  it('names the file after the title, or Notebook', () => {
    expect(exportName('')).toBe('Notebook');
    expect(exportName(' Trip / 2026 ')).toBe(' Trip / 2026 ');
  });
});
