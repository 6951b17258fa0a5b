/*
 * Expected booklets, written out by hand, for the tests of the imposition,
 * the written files and their rendering.
 *
 * A side is written "left/right" as it lies on the paper with pages counted
 * from 1, "-" for a blank half and a trailing "t" for a picture drawn turned.
 * The tables give the long-edge sheets read left to right; the other printers
 * and the right-to-left direction follow from them by the booklet rules:
 * a short-edge back is the long-edge back upright with its halves swapped,
 * right to left swaps the halves of every side, and the one-sided printers
 * print the backs as part 1 (reversed for "single-front") and the fronts as
 * part 2.
 */

import type { BookletPrinter, ReadingDirection } from '../booklet';

/** Long-edge sheets, left to right: [front, back] per sheet, outermost first. */
export const LONG_EDGE_SHEETS: Readonly<Record<number, ReadonlyArray<readonly [string, string]>>> = {
  1: [['-/1', '-/-']],
  2: [['-/1', '-/2t']],
  3: [['-/1', '3t/2t']],
  4: [['4/1', '3t/2t']],
  5: [
    ['-/1', '-/2t'],
    ['-/3', '5t/4t'],
  ],
  8: [
    ['8/1', '7t/2t'],
    ['6/3', '5t/4t'],
  ],
  9: [
    ['-/1', '-/2t'],
    ['-/3', '9t/4t'],
    ['8/5', '7t/6t'],
  ],
};

export interface ExpectedHalf {
  /** The page number from 1, or null for a blank half. */
  page: number | null;
  turned: boolean;
}

/** One side as it lies on the paper: [left half, right half]. */
export type ExpectedSide = readonly [ExpectedHalf, ExpectedHalf];

export function parseSide(side: string): ExpectedSide {
  const half = (text: string): ExpectedHalf =>
    text === '-' ? { page: null, turned: false } : { page: Number(text.replace('t', '')), turned: text.endsWith('t') };
  const [left, right] = side.split('/');
  return [half(left), half(right)];
}

function writeHalf(half: ExpectedHalf): string {
  return half.page === null ? '-' : `${half.page}${half.turned ? 't' : ''}`;
}

function swapHalves(side: string): string {
  const [left, right] = side.split('/');
  return `${right}/${left}`;
}

/**
 * The expected files, each a list of sides, for a booklet of `count` pages
 * (one of the counts of `LONG_EDGE_SHEETS`).
 */
export function expectedBookletFiles(count: number, printer: BookletPrinter, direction: ReadingDirection): string[][] {
  const sheets = LONG_EDGE_SHEETS[count];
  if (!sheets) throw new Error(`No hand-written booklet for ${count} pages`);
  const fronts = sheets.map(([front]) => front);
  const longBacks = sheets.map(([, back]) => back);
  const shortBacks = longBacks.map((back) =>
    swapHalves(
      parseSide(back)
        .map((half) => writeHalf({ ...half, turned: false }))
        .join('/'),
    ),
  );
  const interleave = (backs: string[]) => fronts.flatMap((front, i) => [front, backs[i]]);
  const files = {
    'duplex-long': [interleave(longBacks)],
    'duplex-short': [interleave(shortBacks)],
    'single-front': [[...shortBacks].reverse(), fronts],
    'single-back': [longBacks, fronts],
  }[printer];
  return direction === 'rtl' ? files.map((file) => file.map(swapHalves)) : files;
}
