/*
 * Booklet imposition: landscape sheets with two notebook pages on each
 * side, ordered so that the printed pile, folded in the middle and stapled
 * along the fold, reads as a booklet.
 *
 * Sheet s (from 0, outermost first) of a booklet of N positions carries
 * positions N - 2s and 2s + 1 on its front and 2s + 2 and N - 2s - 1 on its
 * back. How the back is drawn depends on how the paper comes back round:
 * a long-edge flip (or a pile turned over by hand) needs the back turned
 * by 180 degrees, a short-edge flip needs it upright with its halves
 * swapped. One-sided printers get the backs and the fronts as two files.
 */

import type { PdfPage, PdfPlacement, Points, RenderedSheet } from './pdf-writer';
import { A4_HEIGHT_PT, A4_WIDTH_PT, NO_PAGES_TO_EXPORT, writePdf } from './pdf-writer';

/** One half of one side of a sheet: a picture index (from 0) or null for blank. */
export interface SheetSlot {
  page: number | null;
  rotate: boolean;
}

/** Two slots: the first is the left half for "ltr", the right half for "rtl". */
export type SheetSide = readonly [SheetSlot, SheetSlot];

/** One physical sheet of the booklet. */
export interface BookletSheet {
  front: SheetSide;
  back: SheetSide;
}

export type BookletPrinter = 'duplex-long' | 'duplex-short' | 'single-front' | 'single-back';
export type ReadingDirection = 'ltr' | 'rtl';
export type PaperSize = 'a4' | 'letter';
export type BookletMode = 'long' | 'short';

/** The booklet settings: how the printer handles the back, reading direction, paper. */
export interface PrintOptions {
  printer: BookletPrinter;
  direction: ReadingDirection;
  paper: PaperSize;
}

export const DEFAULT_PRINT_OPTIONS: Readonly<PrintOptions> = Object.freeze({
  printer: 'duplex-long',
  direction: 'ltr',
  paper: 'a4',
});

/** Landscape sheet sizes in points. */
export const SHEET_SIZES: Readonly<Record<PaperSize, { width: Points; height: Points }>> = Object.freeze({
  a4: Object.freeze({ width: A4_HEIGHT_PT, height: A4_WIDTH_PT }),
  letter: Object.freeze({ width: 792, height: 612 }),
});

/**
 * The sheets for `pageCount` pictures, outermost first. The count is rounded
 * up to a multiple of 4 (at least 4); the blanks go at the end, so 0 gives one
 * sheet of four blank halves.
 */
export function bookletSheets(pageCount: number, mode: BookletMode): BookletSheet[] {
  const positions = 4 * Math.ceil(Math.max(1, pageCount) / 4);
  const slot = (position: number, rotate: boolean): SheetSlot => ({
    page: position <= pageCount ? position - 1 : null,
    rotate,
  });
  const sheets: BookletSheet[] = [];
  for (let s = 0; s < positions / 4; s++) {
    const outer = positions - 2 * s;
    const inner = 2 * s + 1;
    sheets.push({
      front: [slot(outer, false), slot(inner, false)],
      back: mode === 'long' ? [slot(outer - 1, true), slot(inner + 1, true)] : [slot(inner + 1, false), slot(outer - 1, false)],
    });
  }
  return sheets;
}

/**
 * The PDF page of one sheet side: each picture scaled to the largest size
 * that fits its half (enlarging or shrinking) and centred there. A blank
 * half leaves no placement.
 */
export function layoutSheetSide(sheets: readonly RenderedSheet[], side: SheetSide, options: PrintOptions): PdfPage {
  const { width, height } = SHEET_SIZES[options.paper];
  const half = width / 2;
  const ordered = options.direction === 'rtl' ? [side[1], side[0]] : [side[0], side[1]];
  const placements: PdfPlacement[] = [];
  ordered.forEach((slot, k) => {
    if (slot.page === null) return;
    const img = sheets[slot.page];
    if (!img) throw new RangeError(`No rendered sheet at index ${slot.page}`);
    const scale = Math.min(half / img.width, height / img.height);
    const w = img.width * scale;
    const h = img.height * scale;
    placements.push({ img, x: k * half + (half - w) / 2, y: (height - h) / 2, w, h, rotate: slot.rotate });
  });
  return { width, height, placements };
}

/** The imposition mode a printer needs for its backs. */
export function bookletMode(printer: BookletPrinter): BookletMode {
  return printer === 'duplex-long' || printer === 'single-back' ? 'long' : 'short';
}

/**
 * The booklet as PDF files: one for a two-sided printer (each front followed
 * by its back), two for a one-sided printer, the first to be printed first.
 * Throws "No pages to export" for no pictures.
 */
export function bookletPdfs(sheets: readonly RenderedSheet[], options: PrintOptions = DEFAULT_PRINT_OPTIONS): Blob[] {
  if (sheets.length === 0) throw new Error(NO_PAGES_TO_EXPORT);
  const imposed = bookletSheets(sheets.length, bookletMode(options.printer));
  const fronts = imposed.map((sheet) => layoutSheetSide(sheets, sheet.front, options));
  const backs = imposed.map((sheet) => layoutSheetSide(sheets, sheet.back, options));
  switch (options.printer) {
    case 'duplex-long':
    case 'duplex-short':
      return [writePdf(fronts.flatMap((front, i) => [front, backs[i]]))];
    case 'single-front':
      // Backs first, last sheet first, upright; the user then puts the
      // printed pile back in the same direction for the fronts.
      return [writePdf([...backs].reverse()), writePdf(fronts)];
    case 'single-back':
      return [writePdf(backs), writePdf(fronts)];
  }
}
