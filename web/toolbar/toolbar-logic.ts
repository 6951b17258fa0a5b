// The toolbar's decisions that need no React: link addresses, table sizes,
// where new shapes, notes and pictures land.

import type { ShapeKind } from '../data/records';
import { isOpenableUrl } from '../shell/open-external';

const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/**
 * The address a link gets from the URL field: trimmed, with "https://" put
 * before a schemeless address. Null when blank or when the scheme is not
 * one the shell opens: http, https, mailto or tel (javascript:, data:, file:
 * and the like could run or reveal something when the link is followed).
 */
export function linkAddress(field: string): string | null {
  const url = field.trim();
  if (url === '') return null;
  // A scheme is case-blind, but the shell's open scope is spelled in lower
  // case: "HTTP://" is taken as "http://" rather than refused.
  const address = HAS_SCHEME.test(url) ? url.replace(/^[a-z][a-z0-9+.-]*:/i, (scheme) => scheme.toLowerCase()) : `https://${url}`;
  return isOpenableUrl(address) ? address : null;
}

function readCount(text: string, max: number): number {
  const n = parseInt(text, 10);
  const value = Number.isNaN(n) || n === 0 ? 3 : n;
  return Math.min(max, Math.max(1, value));
}

/** Rows and columns from the table dialog's fields: 3 when unreadable or 0, limited to 1..20 and 1..10. */
export function tableSize(rows: string, columns: string): { rows: number; cols: number } {
  return { rows: readCount(rows, 20), cols: readCount(columns, 10) };
}

/** Box of the new shape when `n` shapes already lie on the page, in page units. */
export function shapeBox(kind: ShapeKind, n: number): { x: number; y: number; width: number; height: number } {
  const line = kind === 'line';
  return { x: 90 + 16 * n, y: 160 + 16 * n, width: line ? 140 : 110, height: line ? 4 : 90 };
}

/** Place of the new sticky note when `count` notes lie on the page: a 3 × 3 grid, then again from the first. */
export function notePlace(count: number): { x: number; y: number } {
  const t = count % 9;
  return { x: 40 + (t % 3) * 165, y: 150 + Math.floor(t / 3) * 165 };
}

/** Place of the new free picture when `n` pictures lie on the page. */
export function picturePlace(n: number): { x: number; y: number } {
  return { x: 60 + 20 * n, y: 140 + 20 * n };
}

/** Widest a picture is first shown in the text, in CSS pixels. */
const PICTURE_DISPLAY_WIDTH = 260;

/** Shown size of a picture scaled to `width` × `height`. */
export function pictureDisplaySize(width: number, height: number): { width: number; height: number } {
  const w = Math.min(PICTURE_DISPLAY_WIDTH, width);
  return { width: w, height: Math.round((w * height) / width) };
}
