// Which pages the Print & Export dialog works on, and the texts it shows
// about them. Pure functions of the dialog's state, so the dialog only
// renders and dispatches.

import type { Page } from '../data/records';
import { htmlToText } from '../data/page-text';
import type { BookletPrinter } from './booklet';

export type PageChoice = 'current' | 'all' | 'range' | 'list';

export interface PageChoiceState {
  choice: PageChoice;
  /** Texts of the range's number fields. */
  from: string;
  to: string;
  /** The custom list as typed. */
  list: string;
  skipBlank: boolean;
}

export const CHOOSE_A_PAGE = 'Choose at least one valid page.';
export const SOMETHING_WENT_WRONG = 'Something went wrong';
export const PDF_SAVED = 'PDF saved.';
export const BOTH_PARTS_SAVED = 'Both PDFs saved. Print part 1 first.';
export const BOOKLET_PRINT_TOOLTIP = 'A booklet is made as a PDF: export it, then print the PDF on both sides';
export const BACKGROUND_GRAPHICS_HINT = 'Enable “Background graphics” in the print dialog to keep paper and lines.';
export const BOOKLET_HINT_TAIL =
  'The pages are in the right order, and blank pages are added at the end when the page count is not a multiple of 4. If something comes out upside down or in the wrong order, try the other printer choice.';

const PIECE = /^(\d+)(?:\s*-\s*(\d+))?$/;

/**
 * The page numbers a list such as "4, 7, 1-3" chooses between 1 and
 * `highest`, ascending and each once. Pieces that are not a number or a
 * range of two numbers are skipped; a range given backwards counts forwards.
 */
export function parsePageList(text: string, highest: number): number[] {
  const chosen = new Set<number>();
  for (const raw of text.split(',')) {
    const match = PIECE.exec(raw.trim());
    if (!match) continue;
    const a = Number(match[1]);
    const b = match[2] === undefined ? a : Number(match[2]);
    // Only the part inside 1..highest is visited, however wide the range.
    const low = Math.max(1, Math.min(a, b));
    const high = Math.min(highest, Math.max(a, b));
    for (let n = low; n <= high; n++) chosen.add(n);
  }
  return [...chosen].sort((x, y) => x - y);
}

/** The pages whose number is in `numbers`, in the order of `pages`. */
export function pickPages(pages: readonly Page[], numbers: readonly number[]): Page[] {
  const wanted = new Set(numbers);
  return pages.filter((page) => wanted.has(page.pageNumber));
}

/** True when the page holds no title, text, picture, shape, note or ink. */
export function isBlankPage(page: Page): boolean {
  // String.prototype.trim removes Unicode white space, the no-break space included.
  return (
    (page.title ?? '').trim() === '' &&
    htmlToText(page.contentHTML ?? '').trim() === '' &&
    (page.images ?? []).length === 0 &&
    (page.shapes ?? []).length === 0 &&
    !page.ink
  );
}

/** The pages the dialog's state chooses, in page-number order. */
export function chosenPages(pages: readonly Page[], currentPage: number, state: PageChoiceState): Page[] {
  const count = pages.length;
  let numbers: number[];
  switch (state.choice) {
    case 'all':
      numbers = pages.map((page) => page.pageNumber);
      break;
    case 'current':
      numbers = [currentPage];
      break;
    case 'range':
      numbers = parsePageList(`${state.from}-${state.to}`, count);
      break;
    case 'list':
      numbers = parsePageList(state.list, count);
      break;
  }
  const picked = pickPages(pages, numbers);
  return state.skipBlank ? picked.filter((page) => !isBlankPage(page)) : picked;
}

/**
 * The pages to draw once the chosen ones have passed their overflow on: the
 * chosen pages as now stored, by id (settling can insert pages and so move
 * the numbers), and every page the settling added or wrote to, so no word
 * that moved is left out. In page order.
 */
export function chosenAfterSettling(before: readonly Page[], chosen: readonly Page[], after: readonly Page[]): Page[] {
  const picked = new Set(chosen.map((p) => p.id));
  const textBefore = new Map(before.map((p) => [p.id, p.contentHTML]));
  return after.filter((p) => picked.has(p.id) || textBefore.get(p.id) !== p.contentHTML);
}

/** "1 page selected." or "{n} pages selected.", with the print hint unless plain white. */
export function countLine(n: number, plain: boolean): string {
  const count = n === 1 ? '1 page selected.' : `${n} pages selected.`;
  return plain ? count : `${count} ${BACKGROUND_GRAPHICS_HINT}`;
}

const PRINTER_HINTS: Readonly<Record<BookletPrinter, string>> = {
  'duplex-long':
    'One PDF is saved. Print it two-sided and choose “flip on long edge” (usually the default). Fold the sheets in the middle and staple along the fold.',
  'duplex-short':
    'One PDF is saved. Print it two-sided and choose “flip on short edge”. Fold the sheets in the middle and staple along the fold.',
  'single-front':
    'Two PDFs are saved. Print part 1 first. Put the printed pile back into the paper tray in the same direction, then print part 2. Fold the sheets in the middle and staple along the fold.',
  'single-back':
    'Two PDFs are saved. Print part 1 first. Turn the printed pile over along its long edge and put it back into the paper tray, then print part 2. Fold the sheets in the middle and staple along the fold.',
};

/** The paragraph under the booklet options for `printer`. */
export function bookletHint(printer: BookletPrinter): string {
  return `${PRINTER_HINTS[printer]} ${BOOKLET_HINT_TAIL}`;
}

/** True for the printers that get a booklet in two one-sided parts. */
export function isOneSided(printer: BookletPrinter): boolean {
  return printer === 'single-front' || printer === 'single-back';
}

/** The message after a finished export: null when the user cancelled. */
export function exportedMessage(saved: boolean, booklet: boolean, printer: BookletPrinter): string | null {
  if (!saved) return null;
  return booklet && isOneSided(printer) ? BOTH_PARTS_SAVED : PDF_SAVED;
}

/** The message line's text for a failure: its own sentence, else a general one. */
export function failureMessage(err: unknown): string {
  return err instanceof Error && err.message ? err.message : SOMETHING_WENT_WRONG;
}

/** The two success messages are shown dim; everything else as an error. */
export function messageClass(message: string): 'dim' | 'error-text' {
  return message === PDF_SAVED || message === BOTH_PARTS_SAVED ? 'dim' : 'error-text';
}

/** The file name the notebook's title gives: "Notebook" when empty. */
export function exportName(title: string): string {
  return title === '' ? 'Notebook' : title;
}
