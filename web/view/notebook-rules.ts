// The notebook view's decisions that need no React and no layout: which
// spread opens first, how large the book is drawn, when a wheel or a swipe
// turns, which rule of the keyboard table a key falls under and the repeat
// filter for undo, and which page records of a fresh answer are the ones it
// already shows. NotebookView feeds them numbers and flags it read from
// the page; everything here is tested without a browser.

import type { Page } from '../data/records';

/** Book size in page units: two pages of 560 × 760. */
export const BOOK_WIDTH = 1120;
export const BOOK_HEIGHT = 760;
/** The page-turn animation, in ms. */
export const PAGE_TURN_MS = 720;
/** The pause before every turn, in ms. */
export const TURN_PAUSE_MS = 60;
/** The pause after each turn the text flow starts, in ms: outlasts pause and animation. */
export const FLOW_TURN_PAUSE_MS = 780;
/** Undo or redo of the same kind within this many ms runs once. */
export const UNDO_REPEAT_MS = 120;
/** Least time between two turns by wheel, in ms. */
export const WHEEL_PAUSE_MS = 900;
/** Least horizontal wheel travel that turns, in pixels. */
export const WHEEL_MIN_DX = 60;
/** Least horizontal swipe travel that turns, in pixels. */
export const SWIPE_MIN_DX = 60;

export type TurnDir = 'next' | 'prev';

/** Spreads of a notebook of `count` pages: at least one. */
export function spreadCount(count: number): number {
  return Math.max(1, Math.ceil(count / 2));
}

/** The spread that holds page `pageNumber` (from 1). */
export function spreadOfPage(pageNumber: number): number {
  return Math.floor((pageNumber - 1) / 2);
}

/**
 * The spread a notebook opens on: the one of its `lastPage` (1 when absent),
 * or spread 0 when that lies outside the notebook's `count` pages.
 */
export function firstSpread(lastPage: number | undefined, count: number): number {
  const s = spreadOfPage(lastPage ?? 1);
  return s > 0 && s < Math.ceil(count / 2) ? s : 0;
}

/** Scale of the book on a stage of `width` × `height` screen pixels: 0.3 … 1.2. */
export function spreadScale(width: number, height: number): number {
  return Math.max(0.3, Math.min((width - 40) / BOOK_WIDTH, (height - 20) / BOOK_HEIGHT, 1.2));
}

/**
 * Whether a wheel event turns, and which way: only a clearly horizontal
 * move of at least 60 px, at least 900 ms after the last wheel turn.
 */
export function wheelTurn(deltaX: number, deltaY: number, now: number, lastTurnAt: number): TurnDir | null {
  if (Math.abs(deltaX) < WHEEL_MIN_DX || Math.abs(deltaX) < 1.5 * Math.abs(deltaY)) return null;
  if (now - lastTurnAt < WHEEL_PAUSE_MS) return null;
  return deltaX > 0 ? 'next' : 'prev';
}

/** Whether a swipe of `dx`, `dy` pixels turns: to the left goes forward. */
export function swipeTurn(dx: number, dy: number): TurnDir | null {
  if (Math.abs(dx) < SWIPE_MIN_DX || Math.abs(dy) > 0.6 * Math.abs(dx)) return null;
  return dx < 0 ? 'next' : 'prev';
}

/** Where a press never starts a swipe: text, objects and their handles, fields and controls. */
export const SWIPE_EXEMPT_SELECTOR = [
  '.ProseMirror',
  '.placed-image',
  '.placed-shape',
  '.img-handle',
  '.ink-layer',
  'table',
  'input',
  'textarea',
  'select',
  'button',
  '.corner',
  '.date-fields',
  '.page-tags',
  '.ribbon-btn',
].join(', ');

/** Whether a press on `target` leaves swiping alone. */
export function isSwipeExempt(target: Element | null): boolean {
  return !!target?.closest(SWIPE_EXEMPT_SELECTOR);
}

/**
 * Whether undo inside `el` belongs to the journal: everywhere but in a field
 * (input, text area, select) outside every page, such as the toolbar's own.
 */
export function journalOwnsUndo(el: Element | null): boolean {
  const field = el?.closest('input, textarea, select');
  return !field || !!field.closest('.page');
}

export type UndoKind = 'undo' | 'redo';

/**
 * A filter that lets an undo or redo through unless the same kind passed it
 * less than 120 ms before: a keystroke that arrives both as a key and as a
 * menu command steps once.
 */
export function createUndoFilter(): (kind: UndoKind, at: number) => boolean {
  let last: { kind: UndoKind | ''; at: number } = { kind: '', at: 0 };
  return (kind, at) => {
    if (last.kind === kind && at - last.at < UNDO_REPEAT_MS) return false;
    last = { kind, at };
    return true;
  };
}

/** What the keyboard table needs of a key event. */
export interface KeyFacts {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  isComposing: boolean;
}

/** What the keyboard table needs of the view at that moment. */
export interface KeyContext {
  panelOpen: boolean;
  /** The key comes from inside a page's text element. */
  inPageText: boolean;
  /** Both pages of the spread have a live editor. */
  bothEditors: boolean;
  /** A two-page selection exists. */
  spreadSelection: boolean;
  /** `journalOwnsUndo` of the target. */
  journalOwnsUndo: boolean;
  /** The target is an input, text area, select or editable element. */
  inEditable: boolean;
}

/**
 * The rule of the keyboard table a key falls under, tried in order:
 * "search", "select-both", "delete-selection", "type-over-selection",
 * "clear-selection" (the key goes on), "undo"/"redo", "next"/"prev" (the key
 * goes on); null when none applies.
 */
export type KeyAction =
  'search' | 'select-both' | 'delete-selection' | 'type-over-selection' | 'clear-selection' | 'undo' | 'redo' | 'next' | 'prev';

const SELECTION_MOVES = new Set(['Escape', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End']);

/** The keyboard table of the open notebook. */
export function keyAction(e: KeyFacts, ctx: KeyContext): KeyAction | null {
  const mod = e.metaKey || e.ctrlKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const plain = !e.metaKey && !e.ctrlKey && !e.altKey;
  if (mod && key === 'f') return 'search';
  if (ctx.panelOpen) return null;
  if (mod && key === 'a' && !e.altKey && !e.shiftKey && ctx.inPageText && ctx.bothEditors) return 'select-both';
  if (ctx.spreadSelection && plain) {
    if (e.key === 'Backspace' || e.key === 'Delete') return 'delete-selection';
    if (e.key === 'Enter' || (e.key.length === 1 && !e.isComposing)) return 'type-over-selection';
    if (SELECTION_MOVES.has(e.key)) return 'clear-selection';
  }
  if (mod && (key === 'z' || key === 'y') && !e.altKey && ctx.journalOwnsUndo) {
    return key === 'y' || e.shiftKey ? 'redo' : 'undo';
  }
  if ((e.key === 'ArrowRight' || e.key === 'ArrowLeft') && !ctx.inEditable) {
    return e.key === 'ArrowRight' ? 'next' : 'prev';
  }
  return null;
}

/** The page information of the bottom bar and its tooltip. */
export function pageInfo(
  left: number | undefined,
  right: number | undefined,
  count: number,
  spreadIndex: number,
): { text: string; title: string } {
  return {
    text: `Page ${left ?? ''}–${right ?? ''} / ${count}`,
    title: `Spread ${spreadIndex + 1} of ${spreadCount(count)}`,
  };
}

/**
 * The spread a turn ends on: `target` itself, or, past the last spread, the
 * new last spread after two pages are appended.
 */
export function turnDestination(target: number, count: number): { to: number; append: boolean } {
  const last = Math.ceil(count / 2);
  return target >= last ? { to: last, append: true } : { to: target, append: false };
}

/** The header, the placed objects and the drawing's size of a page, as one comparable text. */
function restOfPage(p: Page): string {
  return JSON.stringify([p.title, p.date, p.tags, p.showDate, p.showTitle, p.showTags, p.images, p.shapes ?? [], p.ink?.size ?? -1]);
}

/**
 * The page list to show for a fresh answer of the pages query: each record
 * that is unchanged keeps the object shown before, and a list with nothing
 * changed is the one shown before. Every write of a page moves its
 * `updatedAt`, except the bookmark and the renumbering, which are compared
 * themselves; so the pages and the toolbar draw again only for what did
 * change, not for every save of any page. Two writes of one page can share
 * a millisecond, so the header and the objects are compared too: a moved
 * picture is never hidden behind an unchanged stamp.
 */
export function keepUnchangedPages(next: Page[], shown: Page[] | undefined): Page[] {
  if (!shown) return next;
  const before = new Map(shown.map((p) => [p.id, p]));
  let same = next.length === shown.length;
  const list = next.map((p, i) => {
    const old = before.get(p.id);
    const kept =
      old &&
      old.updatedAt === p.updatedAt &&
      old.pageNumber === p.pageNumber &&
      old.bookmarked === p.bookmarked &&
      old.contentHTML === p.contentHTML &&
      restOfPage(old) === restOfPage(p)
        ? old
        : p;
    if (kept !== shown[i]) same = false;
    return kept;
  });
  return same ? shown : list;
}
