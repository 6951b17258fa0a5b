import { describe, expect, it } from 'vitest';
import {
  bookletPdfs,
  bookletSheets,
  DEFAULT_PRINT_OPTIONS,
  layoutSheetSide,
  type BookletPrinter,
  type BookletSheet,
  type PrintOptions,
  type ReadingDirection,
  type SheetSide,
} from './booklet';
import { writePdfBytes, type RenderedSheet } from './pdf-writer';
import { blobBytes, readPdf, type ReadPage } from './test-support/pdf-test-reader';
import { expectedBookletFiles, LONG_EDGE_SHEETS } from './test-support/booklet-fixtures';

const latin1 = new TextDecoder('latin1');

/** Pictures 1..n of the standard sheet size whose bytes carry their page number. */
function pictures(n: number, width = 1120, height = 1520): RenderedSheet[] {
  return Array.from({ length: n }, (_, i) => ({ jpeg: new TextEncoder().encode(`page ${i + 1}`), width, height }));
}

/** A side in slot order ("first/second"), pages from 1, "t" for turned. */
function slotText(side: SheetSide): string {
  return side.map((slot) => (slot.page === null ? '-' : `${slot.page + 1}${slot.rotate ? 't' : ''}`)).join('/');
}

function sheetTexts(sheets: BookletSheet[]): string[][] {
  return sheets.map((sheet) => [slotText(sheet.front), slotText(sheet.back)]);
}

/**
 * A written page read back as "left/right": which picture lies in which half
 * (by its x position, not its drawing order) and whether it is turned.
 */
function pageText(page: ReadPage): string {
  const width = Number(page.mediaBox.split(' ')[0]);
  const halves = ['-', '-'];
  for (const draw of page.draws) {
    const turned = draw.a.startsWith('-');
    const left = turned ? Number(draw.e) + Number(draw.a) : Number(draw.e);
    const page = /^page (\d+)$/.exec(latin1.decode(draw.data))![1];
    halves[left < width / 2 - 1 ? 0 : 1] = `${page}${turned ? 't' : ''}`;
  }
  return halves.join('/');
}

async function filesAsText(blobs: Blob[]): Promise<string[][]> {
  return Promise.all(blobs.map(async (blob) => readPdf(await blobBytes(blob)).pages.map(pageText)));
}

describe('bookletSheets', () => {
  it('imposes 8 pages as in the documented table', () => {
    expect(sheetTexts(bookletSheets(8, 'long'))).toEqual([
      ['8/1', '7t/2t'],
      ['6/3', '5t/4t'],
    ]);
    expect(sheetTexts(bookletSheets(8, 'short'))).toEqual([
      ['8/1', '2/7'],
      ['6/3', '4/5'],
    ]);
  });

  it.each(Object.keys(LONG_EDGE_SHEETS).map(Number))('imposes %i pages like the hand-written long-edge booklet', (n) => {
    expect(sheetTexts(bookletSheets(n, 'long'))).toEqual(LONG_EDGE_SHEETS[n]);
  });

  it.each([
    [0, 1],
    [1, 1],
    [4, 1],
    [5, 2],
    [8, 2],
    [9, 3],
    [12, 3],
    [13, 4],
  ])('%i pages make %i sheets, each page exactly once and blanks only at the end', (n, count) => {
    for (const mode of ['long', 'short'] as const) {
      const sheets = bookletSheets(n, mode);
      expect(sheets).toHaveLength(count);
      const slots = sheets.flatMap((sheet) => [...sheet.front, ...sheet.back]);
      const shown = slots.map((slot) => slot.page).filter((page) => page !== null);
      expect(shown.sort((x, y) => x - y)).toEqual(Array.from({ length: n }, (_, i) => i));
      expect(slots.length - shown.length).toBe(4 * count - n);
    }
  });

  it('gives one sheet of four blank halves for no pages', () => {
    expect(sheetTexts(bookletSheets(0, 'long'))).toEqual([['-/-', '-/-']]);
  });
});

describe('layoutSheetSide', () => {
  const pics = pictures(2);
  const both: SheetSide = [
    { page: 0, rotate: false },
    { page: 1, rotate: false },
  ];
  const content = (side: SheetSide, options: Partial<PrintOptions>) =>
    readPdf(writePdfBytes([layoutSheetSide(pics, side, { ...DEFAULT_PRINT_OPTIONS, ...options })])).pages[0];

  it('fits each picture to its half on A4 and US Letter', () => {
    const a4 = content(both, {});
    expect(a4.mediaBox).toBe('841.89 595.28');
    expect(a4.content).toBe('q 420.94 0 0 571.28 0.00 12.00 cm /Im0 Do Q\nq 420.94 0 0 571.28 420.94 12.00 cm /Im1 Do Q');
    const letter = content(both, { paper: 'letter' });
    expect(letter.mediaBox).toBe('792 612');
    expect(letter.content).toBe('q 396.00 0 0 537.43 0.00 37.29 cm /Im0 Do Q\nq 396.00 0 0 537.43 396.00 37.29 cm /Im1 Do Q');
  });

  it('turns a picture inside its own box', () => {
    const turned = content(
      [
        { page: 0, rotate: true },
        { page: null, rotate: true },
      ],
      {},
    );
    expect(turned.content).toBe('q -420.94 0 0 -571.28 420.94 583.28 cm /Im0 Do Q');
  });

  it('names the only picture of a side /Im0 when its first half is blank', () => {
    const side = content(
      [
        { page: null, rotate: false },
        { page: 1, rotate: false },
      ],
      {},
    );
    expect(side.content).toBe('q 420.94 0 0 571.28 420.94 12.00 cm /Im0 Do Q');
    expect(latin1.decode(side.draws[0].data)).toBe('page 2');
  });

  it('swaps the halves for right to left and changes nothing else', () => {
    const rtl = content(both, { direction: 'rtl' });
    expect(rtl.content).toBe('q 420.94 0 0 571.28 0.00 12.00 cm /Im0 Do Q\nq 420.94 0 0 571.28 420.94 12.00 cm /Im1 Do Q');
    expect(rtl.draws.map((d) => latin1.decode(d.data))).toEqual(['page 2', 'page 1']);
  });

  it('enlarges a small picture and centres a wide one in its half', () => {
    const wide = layoutSheetSide(
      pictures(1, 400, 100),
      [
        { page: 0, rotate: false },
        { page: null, rotate: false },
      ],
      DEFAULT_PRINT_OPTIONS,
    );
    const [placement] = wide.placements;
    expect(placement.w).toBeCloseTo(841.89 / 2, 9);
    expect(placement.h).toBeCloseTo(841.89 / 8, 9);
    expect(placement.y).toBeCloseTo((595.28 - 841.89 / 8) / 2, 9);
    expect(placement.x).toBeCloseTo(0, 9);
  });
});

describe('bookletPdfs', () => {
  it.each<[BookletPrinter, string[][]]>([
    ['duplex-long', [['8/1', '7t/2t', '6/3', '5t/4t']]],
    ['duplex-short', [['8/1', '2/7', '6/3', '4/5']]],
    [
      'single-front',
      [
        ['4/5', '2/7'],
        ['8/1', '6/3'],
      ],
    ],
    [
      'single-back',
      [
        ['7t/2t', '5t/4t'],
        ['8/1', '6/3'],
      ],
    ],
  ])('writes the documented files of 8 pages for %s', async (printer, files) => {
    expect(await filesAsText(bookletPdfs(pictures(8), { ...DEFAULT_PRINT_OPTIONS, printer }))).toEqual(files);
    expect(expectedBookletFiles(8, printer, 'ltr')).toEqual(files);
  });

  const printers: BookletPrinter[] = ['duplex-long', 'duplex-short', 'single-front', 'single-back'];
  const directions: ReadingDirection[] = ['ltr', 'rtl'];
  const cases = Object.keys(LONG_EDGE_SHEETS).flatMap((n) =>
    printers.flatMap((printer) => directions.map((direction) => [Number(n), printer, direction] as const)),
  );

  it.each(cases)('lays out %i pages for %s, %s', async (n, printer, direction) => {
    const blobs = bookletPdfs(pictures(n), { printer, direction, paper: 'a4' });
    expect(blobs.every((blob) => blob.type === 'application/pdf')).toBe(true);
    expect(await filesAsText(blobs)).toEqual(expectedBookletFiles(n, printer, direction));
  });

  it('writes the back of a one-page booklet as a page with no picture', async () => {
    const [file] = bookletPdfs(pictures(1));
    const bytes = await blobBytes(file);
    const [, back] = readPdf(bytes).pages;
    expect(back.draws).toEqual([]);
    expect(latin1.decode(bytes)).toContain('/Resources << /XObject <<  >> >>');
    expect(latin1.decode(bytes)).toContain('<< /Length 0 >>\nstream\n\nendstream');
  });

  it('uses the paper of the options for every page', async () => {
    const [backs, fronts] = bookletPdfs(pictures(5), { printer: 'single-back', direction: 'ltr', paper: 'letter' });
    const sizes = [...readPdf(await blobBytes(backs)).pages, ...readPdf(await blobBytes(fronts)).pages].map((p) => p.mediaBox);
    expect(sizes).toEqual(Array(4).fill('792 612'));
  });

  it('defaults to two-sided, long edge, left to right on A4', async () => {
    const blobs = bookletPdfs(pictures(4));
    expect(blobs).toHaveLength(1);
    const pages = readPdf(await blobBytes(blobs[0])).pages;
    expect(pages.map(pageText)).toEqual(['4/1', '3t/2t']);
    expect(pages[0].mediaBox).toBe('841.89 595.28');
  });

  it('fails with "No pages to export" for no pictures', () => {
    expect(() => bookletPdfs([])).toThrow(new Error('No pages to export'));
  });
});
