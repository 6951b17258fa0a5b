// The coordinate system of a page and the grid of lines all page text sits
// on. Every page view, live or static, takes its measures from here and hands
// them to the stylesheet as variables, so a page looks the same everywhere.
//
// Page units: one CSS pixel of the unscaled 560 × 760 page, origin top left,
// y downwards. Values are kept in double precision and never rounded.

import type { Notebook } from '../data/records';

/** Width of a page in page units. */
export const PAGE_WIDTH = 560;
/** Height of a page in page units. */
export const PAGE_HEIGHT = 760;
/** Pixels of the ink image per page unit in each direction. */
export const INK_SCALE = 2;
/** Distance of the writing band from the page's top edge. */
export const PAGE_BODY_TOP = 36;
/** Height of the writing band that holds the rows of text. */
export const WRITING_AREA_HEIGHT = 674;
/** The line unit at line spacing 1. */
export const BASE_LINE_UNIT = 32;
/** Widest a picture in the text may be made: the writing area at inset 0. */
export const TEXT_COLUMN_WIDTH = 452;

/** Line unit of a notebook in page units: 32 × its line spacing (absent means 1). */
export function lineUnit(notebook: Pick<Notebook, 'lineSpacing'>): number {
  return BASE_LINE_UNIT * (notebook.lineSpacing ?? 1);
}

export interface BodyMetrics {
  /** Distance of the first row's top from the page's top edge. */
  top: number;
  rows: number;
  /** Distance of the last row's bottom from the page's bottom edge. */
  bottom: number;
}

/**
 * The writing area for a line unit: whole rows within the 674-unit band
 * (at least one), the floor of half the leftover above them, the rest below.
 */
export function bodyMetrics(unit: number): BodyMetrics {
  const rows = Math.max(1, Math.floor(WRITING_AREA_HEIGHT / unit));
  const left = WRITING_AREA_HEIGHT - rows * unit;
  const top = PAGE_BODY_TOP + Math.floor(left / 2);
  const bottom = PAGE_HEIGHT - top - rows * unit;
  return { top, rows, bottom };
}

/** The y of every ruled line: the bottom of each row; none at the band's top. */
export function rulePositions(unit: number): number[] {
  const { top, rows } = bodyMetrics(unit);
  const out: number[] = [];
  for (let r = 0; r < rows; r++) out.push(top + unit * (r + 1));
  return out;
}

/** Inline style of a page box; the stylesheet reads its variables. */
export interface PageStyle {
  width: number;
  height: number;
  '--line-unit': string;
  '--body-top': string;
  '--body-bottom': string;
  '--margin-inset': string;
}

/** The style every page element, live or static, carries. */
export function pageStyle(notebook: Pick<Notebook, 'lineSpacing' | 'marginInset'>): PageStyle {
  const unit = lineUnit(notebook);
  const { top, bottom } = bodyMetrics(unit);
  return {
    width: PAGE_WIDTH,
    height: PAGE_HEIGHT,
    '--line-unit': `${unit}px`,
    '--body-top': `${top}px`,
    '--body-bottom': `${bottom}px`,
    '--margin-inset': `${notebook.marginInset ?? 0}px`,
  };
}

/** Rendered width over layout width of an element; a layout width of 0 counts as 1. */
export function elementScale(el: HTMLElement): number {
  const layout = el.offsetWidth || 1;
  const rendered = el.getBoundingClientRect().width;
  return rendered > 0 ? rendered / layout : 1;
}
