// The one place where the text flow reads the laid-out page. Everything is
// in screen pixels: the notebook view zooms the whole book, so a line unit
// on screen is the unit times the display scale of the editor wrap.

import type { Editor } from '@tiptap/core';
import { elementScale } from './page-geometry';

/** Share of a line that text may pass the bottom of the writing area by and still fit. */
export const FIT_TOLERANCE = 0.25;
/** Share of a line that must be free below the last block for a whole block to come back. */
export const BLOCK_ROOM = 0.9;

/** What the flow needs to know of one page's layout, in screen pixels. */
export interface FlowGeometry {
  /** One line unit on screen: the unit times the display scale. */
  line: number;
  /** Bottom of the editor wrap: the bottom of the writing area. */
  wrapBottom: number;
  /** Bottom limit: the wrap's bottom plus a quarter line. */
  limit: number;
  /** Bottom of the editable element. */
  contentBottom(): number;
  /** Bottom of the line slot of a document position; minus infinity when it cannot be measured. */
  lineBottom(pos: number): number;
  /** Bottom of the editable element's last child (its top when it has none). */
  lastBlockBottom(): number;
  /** Top of the line slot (or of the top-level block) at a document position; null when it cannot be measured. */
  lineTop?(pos: number): number | null;
  /**
   * How far text reaches on a blank following page (no header rows, no
   * tags row, the same width), from the top of its first line to the bottom
   * of its writing area. With `lineTop` it lets one layout of this page tell
   * where the pages after it would break. Absent when the page cannot say.
   */
  blankSpan?: number;
}

/** True when a whole block may be tried at the end: 0.9 line free below the last block. */
export function hasRoomForBlock(g: FlowGeometry): boolean {
  return g.wrapBottom - g.lastBlockBottom() >= BLOCK_ROOM * g.line;
}

/** The layout of a page's editor, or null when it is destroyed or not inside an editor wrap. */
export function measurePage(editor: Editor, unit: number): FlowGeometry | null {
  if (editor.isDestroyed) return null;
  const dom = editor.view.dom as HTMLElement;
  const wrap = dom.closest('.editor-wrap') as HTMLElement | null;
  if (!wrap) return null;
  const line = unit * elementScale(wrap);
  const wrapBox = wrap.getBoundingClientRect();
  const wrapBottom = wrapBox.bottom;
  const slotPad = (box: { top: number; bottom: number }) => Math.max(0, (line - (box.bottom - box.top)) / 2);
  const body = wrap.closest('.page-body');
  // On a blank page the wrap starts where the header rows start here and
  // ends a line lower when this page shows its tags row.
  const firstRow = body?.firstElementChild;
  const blankTop = firstRow && firstRow !== wrap ? firstRow.getBoundingClientRect().top : wrapBox.top;
  const blankBottom = wrapBottom + (body?.classList.contains('has-tags') ? line : 0);
  const blankSpan = body ? blankBottom - (blankTop + (dom.getBoundingClientRect().top - wrapBox.top)) : undefined;
  return {
    line,
    wrapBottom,
    limit: wrapBottom + FIT_TOLERANCE * line,
    contentBottom: () => dom.getBoundingClientRect().bottom,
    lineBottom(pos) {
      let box: { top: number; bottom: number };
      try {
        box = editor.view.coordsAtPos(pos, 1);
      } catch {
        return -Infinity;
      }
      // A caret box shorter than the line stands centred in its line slot.
      return box.bottom + slotPad(box);
    },
    lineTop(pos) {
      try {
        if (editor.state.doc.resolve(pos).depth === 0) {
          const block = editor.view.nodeDOM(pos);
          return block instanceof HTMLElement ? block.getBoundingClientRect().top : null;
        }
        const box = editor.view.coordsAtPos(pos, 1);
        return box.top - slotPad(box);
      } catch {
        return null;
      }
    },
    blankSpan,
    lastBlockBottom() {
      const last = dom.lastElementChild;
      return last ? last.getBoundingClientRect().bottom : dom.getBoundingClientRect().top;
    },
  };
}
