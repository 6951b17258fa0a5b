// The three steps that keep a page's text inside its writing area and let
// the stream of text cross page boundaries both ways:
//
// - pushOverflow cuts off what lies below the writing area and hands it on;
// - pullBack takes words and blocks that came over back from the top of the
//   following page when room opens up;
// - joinWithNext is Backspace at the start of the following page: its first
//   blocks come back whether or not they came over.
//
// What fits is decided by the browser's own line breaking: the push bisects
// over caret positions, the pull really inserts words and reads the layout.
// The decisions are in flow-plan.ts, the measuring in flow-measure.ts; the
// page editor supplies the page, its neighbour and the receiver of pushed
// text through a FlowContext. Every change made here stays out of the undo
// history except the push's deletion, which joins the step of the change
// that made the page overflow: one undo takes both back, and the page fits
// again. The receiver files the carried words in the same undo group.

import type { Editor } from '@tiptap/core';
import { undoDepth } from '@tiptap/pm/history';
import { Fragment, type Node as PMNode } from '@tiptap/pm/model';
import { StepMap } from '@tiptap/pm/transform';
import type { Transaction } from '@tiptap/pm/state';
import type { Page } from '../data/records';
import { isBlankPage, replacePageTextIf } from '../data/flow-store';
import { insertTypedText, settleEndOfPage } from './caret';
import { docToHtml, htmlToDoc } from './content';
import { hasRoomForBlock, measurePage, type FlowGeometry } from './flow-measure';
import {
  type PushCut,
  PullWorkingCopy,
  isEmptyPage,
  parseCarriedHtml,
  planPrepend,
  planPushCut,
  pullCandidate,
  pullPiece,
  pullTarget,
  pullWordBreaks,
  pulledBlockCopy,
  pushTail,
  shouldHandOver,
} from './flow-plan';
import { startTypingHold } from './typing-hold';

/** Meta on the push's deletion and on a failed pull's rollback: the shrinking they cause must not start a pull. */
export const NO_PULL_META = 'noPull';
/** Meta on carried words put into an editor outside its history: a push they cause stays outside it too. */
export const CARRIED_OUTSIDE_META = 'carriedOutside';
/** Most blocks one pull takes back. */
export const MAX_PULL_PASSES = 30;
/** Share of a line by which text cut into whole pages ahead may pass a blank page's bottom (rounding only). */
const PAGE_SPAN_SLACK = 0.1;

/**
 * How the push's cut went into the page's undo history: into the editor's
 * newest step ('joined'), as a step of its own ('own': after an undo, a
 * redo or a closed step, when the page's newest change was no typing of
 * its own), or not at all ('outside': an undo or redo made the page
 * overflow, and the words go on as a pull would bring them back).
 */
export type CutStep = 'joined' | 'own' | 'outside';

/** How the words a push carries on are seen by undo. */
export interface CarryUndo {
  /** The undo group of the change that pushed; the words join it wherever they land. */
  grp?: number;
  /** The push stayed out of the history, and so do the carried words. */
  outsideHistory?: boolean;
}

/** The following page as the notebook view knows it. */
export interface NextPage {
  page: Page;
  editor: Editor | null;
  /**
   * Text pushed on is still waiting to be written in front of this page's
   * record (it has no live editor): the record's first words are not the
   * ones that follow, so nothing is pulled from it until then.
   */
  incoming?: boolean;
}

/** What a page lends the flow steps. */
export interface FlowContext {
  /** The page record as last delivered. */
  page(): Page;
  /** The notebook's current line unit in page units. */
  unit(): number;
  /** The following page, with its live editor when it is on show. */
  getNext(): NextPage | null;
  /**
   * Receives the blocks pushed off this page. When the caret went along,
   * `caretFromEnd` says how many document positions before the end of the
   * carried text it stood, so the receiver puts it back there rather than
   * behind words that followed it. `pages`, when not empty, is the text of
   * whole pages that come first, in order, each cut to fill a blank page:
   * `html` then follows them.
   */
  onOverflow(page: Page, html: string, blockCount: number, caretMoved: boolean, caretFromEnd: number, pages: string[], cut?: CutStep): void;
  /**
   * Whether the change that made the page overflow was an undo or redo, or
   * words carried in outside the history: the cut then stays out of it too.
   */
  overflowFromOutside?(): boolean;
  /** Counts a store write as a pending save. */
  trackSave<T>(promise: Promise<T>): Promise<T>;
  /** The page's pulling flag. */
  pulling: { current: boolean };
  /** Told when the write of a following page fails. */
  onWriteError?(err: unknown): void;
  /** The page's layout; the real one by default. */
  measure?(editor: Editor, unit: number): FlowGeometry | null;
  /** Writes the text of a page that has no live editor; the store by default. */
  writePage?(pageId: string, html: string): Promise<void>;
  /** Told after a pull stored `html` in place of `expected` on the page `pageId`, which has no live editor. */
  pulledFrom?(pageId: string, expected: string, html: string): void;
}

function geometryOf(editor: Editor, ctx: FlowContext): FlowGeometry | null {
  return (ctx.measure ?? measurePage)(editor, ctx.unit());
}

/** The stored page changed after the pull read it; the pull is given back. */
class StalePull extends Error {}

/**
 * Pages whose pull from a page not on show is still being written there,
 * and whether a push waits for that write. Until it is settled the pulled
 * words are held back on the page: pushed on meanwhile, they would reach
 * the stored page beside the copy that a failed write leaves there.
 */
const pullsBeingWritten = new WeakMap<Editor, { push: FlowContext | null }>();

/**
 * Writes what a pull left of a page that is not on show, only while the
 * page still holds the text the pull read (a queued push may have written
 * it meanwhile): otherwise those newer words would be overwritten.
 */
async function writePulledPage(ctx: FlowContext, pageId: string, expected: string, html: string): Promise<void> {
  if (ctx.writePage) return ctx.writePage(pageId, html);
  if (!(await replacePageTextIf(pageId, expected, html))) throw new StalePull();
}

/**
 * Cuts off whatever lies below the writing area and hands it to `onOverflow`.
 * A first block taller than the page stays. When the caret goes with the
 * text, the typing hold keeps keystrokes until the caret lands on the next
 * page (or types them back here after 5 s).
 */
export function pushOverflow(editor: Editor, ctx: FlowContext): void {
  if (editor.isDestroyed) return;
  const waiting = pullsBeingWritten.get(editor);
  if (waiting) {
    waiting.push = ctx;
    return;
  }
  const g = geometryOf(editor, ctx);
  if (!g) return;
  if (g.contentBottom() <= g.limit) return;
  const { doc } = editor.state;
  const size = doc.content.size;
  let lo = 1;
  let hi = size;
  while (lo < hi) {
    const mid = Math.ceil((lo + hi) / 2);
    if (g.lineBottom(mid) <= g.limit) lo = mid;
    else hi = mid - 1;
  }
  if (lo <= 1 && g.lineBottom(1) > g.limit) return;
  const plan = planPushCut(doc, lo);
  if (!plan) return;
  // Only the caret the user writes with goes along: a page without the focus keeps a selection
  // too, and taking that along would pull the focus away from the page being written on.
  const caretMoved = editor.view.hasFocus() && editor.state.selection.from >= plan.cut;
  const next = ctx.getNext();
  const starts =
    next && liveEditorOf(next) && !isBlankLivePage(next)
      ? [plan]
      : pageStarts(doc, g, plan, caretMoved ? editor.state.selection.from : null);
  let last = starts.length - 1;
  let tail = pushTail(doc, starts[last]);
  let html = docToHtml(editor.schema, tail);
  if (last > 0 && !shouldHandOver(html, tail.childCount, caretMoved)) {
    // Only the end of the final paragraph is left after the last whole page: it goes with that page.
    last--;
    tail = pushTail(doc, starts[last]);
    html = docToHtml(editor.schema, tail);
  }
  if (tail.childCount === 0) return;
  const pages = starts.slice(0, last).map((start, i) => docToHtml(editor.schema, pushTail(doc, start, starts[i + 1].cut)));
  // The document ends in a paragraph, whose content ends one position before the end.
  const caretFromEnd = caretMoved ? Math.max(0, size - 1 - editor.state.selection.from) : 0;
  const page = ctx.page();
  if (caretMoved) {
    startTypingHold(page.id, (text) => {
      if (!editor.isDestroyed) insertTypedText(editor, text);
    });
  }
  const outside = ctx.overflowFromOutside?.() ?? false;
  const depth = undoDepth(editor.state);
  const tr = editor.state.tr.delete(plan.cut, size).setMeta(NO_PULL_META, true);
  // prosemirror-history 1.5 adds a transaction marked as appended to the step before it, with
  // no regard for time or place; only after an undo, a redo or a closed step does it start a new one.
  // It reads the marked transaction's metadata, so an empty transaction stands for the cause.
  if (outside) tr.setMeta('addToHistory', false);
  else tr.setMeta('appendedTransaction', editor.state.tr);
  editor.view.dispatch(tr);
  const cut: CutStep = outside ? 'outside' : undoDepth(editor.state) > depth ? 'own' : 'joined';
  if (pages.length > 0 || shouldHandOver(html, tail.childCount, caretMoved)) {
    ctx.onOverflow(page, html, tail.childCount, caretMoved, caretFromEnd, pages, cut);
  }
}

/** First step, in positions, of the search around a guess. */
const NEAR_STEP = 32;

/**
 * The last position in [from, to] whose line ends at or above `bottom`
 * (`from` when none does), as a plain bisection finds it; a guess close to
 * the answer saves most of the measuring, which on a long tail costs far
 * more than the search.
 */
export function lastFitting(g: FlowGeometry, from: number, to: number, bottom: number, guess: number): number {
  let lo = from;
  let hi = to;
  if (guess > lo && guess < hi) {
    if (g.lineBottom(guess) <= bottom) {
      lo = guess;
      for (let step = NEAR_STEP; lo + step < hi; step *= 2) {
        if (g.lineBottom(lo + step) > bottom) {
          hi = lo + step - 1;
          break;
        }
        lo += step;
      }
    } else {
      hi = guess - 1;
      for (let step = NEAR_STEP; hi - step > lo; step *= 2) {
        if (g.lineBottom(hi - step) <= bottom) {
          lo = hi - step;
          break;
        }
        hi -= step + 1;
      }
    }
  }
  while (lo < hi) {
    const mid = Math.ceil((lo + hi) / 2);
    if (g.lineBottom(mid) <= bottom) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/**
 * Where the pages after this one would start, read off this page's own
 * layout of the text below its bottom: the lines of a blank page of the
 * same width break exactly as they do here, so the tail can be cut into
 * whole pages at once. Without that a long tail went on whole to the next
 * page, which laid it all out again to keep one page of it, page after
 * page. The first start is the push's own cut; the page holding the caret
 * and everything after it are left as the last, so the caret lands on a
 * page the flow shows. Only whole pages are cut off: the rest may not fill
 * its page, or may be a block that no blank page measures the same.
 */
function pageStarts(doc: PMNode, g: FlowGeometry, first: PushCut, caret: number | null): PushCut[] {
  const starts = [first];
  const span = g.blankSpan;
  if (!g.lineTop || span === undefined || !(span > g.line)) return starts;
  const size = doc.content.size;
  for (;;) {
    const start = starts[starts.length - 1];
    const top = g.lineTop(start.cut);
    if (top === null) break;
    // A hair over the span: line bottoms that land on the page's bottom fit.
    const bottom = top + span + PAGE_SPAN_SLACK * g.line;
    if (g.contentBottom() <= bottom) break;
    // Pages of the same text hold about as much as the one before: search near that first.
    const before = starts.length > 1 ? start.cut - starts[starts.length - 2].cut : start.cut;
    const lo = lastFitting(g, start.cut, size, bottom, start.cut + before);
    const cut = planPushCut(doc, lo);
    if (!cut || cut.cut <= start.cut) break;
    if (caret !== null && caret < cut.cut) break;
    starts.push(cut);
  }
  return starts;
}

/** Words a pull tries by plain bisection; past that a try of half of them costs more than the search saves. */
const PLAIN_PULL_WORDS = 64;

/**
 * The largest m in [0, n] for which `fits(m)` holds, `fits` being true up to
 * some m and false after it. Over many words the search climbs from 1 by
 * doubling before it bisects: each try lays out m words on the page, and a
 * page with room for a few words should not lay out half of a long
 * paragraph to find that out.
 */
export function mostFitting(n: number, fits: (m: number) => boolean): number {
  let lo = 0;
  let hi = n;
  for (let m = 1; n > PLAIN_PULL_WORDS && m <= hi; m *= 2) {
    if (!fits(m)) {
      hi = m - 1;
      break;
    }
    lo = m;
  }
  while (lo < hi) {
    const mid = Math.ceil((lo + hi) / 2);
    if (fits(mid)) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** Dispatches a change that is not the user's own, keeping a selection that stands before `at`. */
function dispatchQuiet(editor: Editor, at: number, build: (tr: Transaction) => void): void {
  const { state } = editor;
  const tr = state.tr;
  build(tr);
  if (state.selection.to <= at) tr.setSelection(state.selection.map(tr.doc, StepMap.empty));
  editor.view.dispatch(tr.setMeta('addToHistory', false));
}

function insertQuiet(editor: Editor, pos: number, content: Fragment): void {
  dispatchQuiet(editor, pos, (tr) => tr.insert(pos, content));
}

function removeQuiet(editor: Editor, from: number, to: number): void {
  if (to > from) dispatchQuiet(editor, from, (tr) => tr.delete(from, to));
}

function liveEditorOf(next: NextPage): Editor | null {
  return next.editor && !next.editor.isDestroyed ? next.editor : null;
}

/**
 * Whether the following page is on show and blank as the pages that text
 * is cut into whole pages for: an empty editor, and nothing on the page
 * that takes room from text. Text pushed onto it is cut into pages here as
 * well, rather than all of it going into that editor to be laid out again
 * there and cut there.
 */
export function isBlankLivePage(next: NextPage): boolean {
  const live = liveEditorOf(next);
  if (!live) return false;
  const { doc } = live.state;
  const first = doc.firstChild;
  return doc.childCount === 1 && !!first?.isTextblock && first.content.size === 0 && isBlankPage({ ...next.page, contentHTML: '' });
}

/**
 * The following page's document in this editor's schema. A live editor's
 * document is copied node for node rather than through its HTML: reading
 * HTML drops blanks at the start and end of a paragraph, and the pull's
 * removals must land on the live document's own positions.
 */
function nextDocument(editor: Editor, next: NextPage): PMNode {
  const live = liveEditorOf(next);
  if (live) return editor.schema.nodeFromJSON(live.state.doc.toJSON());
  return htmlToDoc(editor.schema, next.page.contentHTML ?? '');
}

/**
 * Takes words and blocks back from the top of the following page while they
 * fit: with `join` any leading blocks, else only those that came over.
 * True when anything moved. The following page is changed in one step
 * outside its undo history, or, when it is not on show, written to its
 * record; if that write fails the pulled words leave this page again, so
 * they are never on both.
 */
export function pullBack(editor: Editor, ctx: FlowContext, { join = false }: { join?: boolean } = {}): boolean {
  if (editor.isDestroyed || ctx.pulling.current) return false;
  const next = ctx.getNext();
  if (!next) return false;
  const live = liveEditorOf(next);
  // A stored page is read once its pending writes have landed: before, its record is not what follows.
  if (!live && (next.incoming || pullsBeingWritten.has(editor))) return false;
  const g = geometryOf(editor, ctx);
  if (!g) return false;
  const work = new PullWorkingCopy(nextDocument(editor, next));
  const schema = editor.schema;
  const fits = () => g.lastBlockBottom() <= g.limit;
  let movedFrom = -1;
  ctx.pulling.current = true;
  try {
    for (let pass = 0; pass < MAX_PULL_PASSES; pass++) {
      const first = pullCandidate(work, join);
      if (!first) break;
      const breaks = pullWordBreaks(first);
      if (breaks.length > 0) {
        const target = pullTarget(editor.state.doc, first);
        const lo = mostFitting(breaks.length, (m) => {
          const piece = pullPiece(schema, first, breaks, m, target);
          insertQuiet(editor, target.pos, piece);
          const fitted = fits();
          removeQuiet(editor, target.pos, target.pos + piece.size);
          return fitted;
        });
        if (lo === 0) break;
        insertQuiet(editor, target.pos, pullPiece(schema, first, breaks, lo, target));
        if (movedFrom < 0) movedFrom = target.pos;
        if (lo === breaks.length) {
          work.removeFirstBlock();
          continue;
        }
        work.removeLeadingWords(breaks[lo - 1]);
        break;
      }
      if (!hasRoomForBlock(g)) break;
      const pos = editor.state.doc.content.size;
      insertQuiet(editor, pos, Fragment.from(pulledBlockCopy(first)));
      if (!fits()) {
        removeQuiet(editor, pos, editor.state.doc.content.size);
        break;
      }
      if (movedFrom < 0) movedFrom = pos;
      work.removeFirstBlock();
    }
  } finally {
    ctx.pulling.current = false;
  }
  if (movedFrom < 0) return false;
  if (live) {
    const tr = live.state.tr;
    for (const [from, to] of work.removals) tr.delete(from, to);
    if (work.needsContinuationMark()) {
      const head = tr.doc.firstChild!;
      tr.setNodeMarkup(0, undefined, { ...head.attrs, cont: true });
    }
    live.view.dispatch(tr.setMeta('addToHistory', false));
  } else {
    const html = docToHtml(schema, work.result());
    const expected = next.page.contentHTML ?? '';
    const write = writePulledPage(ctx, next.page.id, expected, html).then(() => ctx.pulledFrom?.(next.page.id, expected, html));
    writeBackOrUndoPull(editor, ctx, write, movedFrom);
  }
  return true;
}

/**
 * Writes the following page's record; when that fails, removes what the
 * pull brought onto this page (the range from `from` to the end, followed
 * through the edits made meanwhile), so the words stay only where they were.
 * Until then this page pushes nothing on; a push asked for meanwhile runs
 * once the write has settled.
 */
function writeBackOrUndoPull(editor: Editor, ctx: FlowContext, write: Promise<void>, from: number): void {
  const held = { push: null as FlowContext | null };
  pullsBeingWritten.set(editor, held);
  const release = () => {
    pullsBeingWritten.delete(editor);
    if (held.push) pushOverflow(editor, held.push);
  };
  let start = from;
  let end = editor.state.doc.content.size;
  const follow = ({ transaction, appendedTransactions }: { transaction: Transaction; appendedTransactions: Transaction[] }) => {
    for (const tr of [transaction, ...appendedTransactions]) {
      start = tr.mapping.map(start, 1);
      end = tr.mapping.map(end, -1);
    }
  };
  editor.on('transaction', follow);
  const stop = () => {
    if (!editor.isDestroyed) editor.off('transaction', follow);
  };
  ctx.trackSave(write).then(
    () => {
      stop();
      release();
    },
    (err: unknown) => {
      stop();
      // The removal frees the room the pull filled: without noPull it would pull the same words
      // again, fail to write them again, and so on for as long as the disk stays full.
      if (!editor.isDestroyed && end > start) {
        editor.view.dispatch(editor.state.tr.delete(start, end).setMeta('addToHistory', false).setMeta(NO_PULL_META, true));
      }
      release();
      // A stale read is no failure of the user's: the words stay where they are.
      if (!(err instanceof StalePull)) ctx.onWriteError?.(err);
    },
  );
}

/**
 * Backspace at the start of the following page: its leading blocks come to
 * the end of this page while they fit. When nothing can come and the
 * following page is empty, this page's last character goes instead.
 */
export function joinWithNext(editor: Editor, ctx: FlowContext): void {
  // Without a layout to measure (a page leaving the screen) nothing is removed or pressed.
  if (editor.isDestroyed || !geometryOf(editor, ctx)) return;
  const unit = ctx.unit();
  let removedEmptyLine = false;
  const doc = editor.state.doc;
  const last = doc.lastChild;
  if (doc.childCount > 1 && last && last.type.name === 'paragraph' && last.content.size === 0) {
    const size = doc.content.size;
    editor.view.dispatch(editor.state.tr.delete(size - last.nodeSize, size).setMeta('addToHistory', false));
    removedEmptyLine = true;
  }
  settleEndOfPage(editor, unit, false);
  if (pullBack(editor, ctx, { join: true })) return;
  if (removedEmptyLine && !editor.isDestroyed) {
    const now = editor.state.doc;
    const end = now.lastChild;
    if (!(end && end.type.name === 'paragraph' && end.content.size === 0)) {
      editor.view.dispatch(editor.state.tr.insert(now.content.size, editor.schema.nodes.paragraph.create()).setMeta('addToHistory', false));
    }
  }
  const next = ctx.getNext();
  const nextIsEmpty = !next || isEmptyPage(nextDocument(editor, next));
  settleEndOfPage(editor, unit, nextIsEmpty);
}

/**
 * Puts a whole page of carried text into a blank live editor, in place of
 * its empty paragraph, as an ordinary edit of that editor (with `inHistory`).
 */
export function fillBlankPage(editor: Editor, html: string, inHistory = true): void {
  if (editor.isDestroyed) return;
  const { tr } = editor.state;
  tr.replaceWith(0, tr.doc.content.size, parseCarriedHtml(editor.schema, html));
  editor.view.dispatch(inHistory ? tr : tr.setMeta('addToHistory', false).setMeta(CARRIED_OUTSIDE_META, true));
}

/**
 * Puts blocks pushed off the previous page at the very start of a live
 * editor, as an ordinary edit of that editor; a continuation paragraph at
 * its start joins the carried paragraph. Returns where the caret continues:
 * `caretFromEnd` positions before the end of the carried text (just after
 * it by default). Without `inHistory` it stays out of the editor's history.
 */
export function prependOverflow(editor: Editor, html: string, caretFromEnd = 0, inHistory = true): number {
  if (editor.isDestroyed) return 1;
  const tail = parseCarriedHtml(editor.schema, html);
  const plan = planPrepend(tail, editor.state.doc);
  const tr = editor.state.tr.replaceWith(0, plan.replaceTo, plan.content);
  editor.view.dispatch(inHistory ? tr : tr.setMeta('addToHistory', false).setMeta(CARRIED_OUTSIDE_META, true));
  return Math.max(1, plan.caretPos - caretFromEnd);
}
