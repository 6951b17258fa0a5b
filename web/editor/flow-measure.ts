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
  const wrapBottom = wrap.getBoundingClientRect().bottom;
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
      return box.bottom + Math.max(0, (line - (box.bottom - box.top)) / 2);
    },
    lastBlockBottom() {
      const last = dom.lastElementChild;
      return last ? last.getBoundingClientRect().bottom : dom.getBoundingClientRect().top;
    },
  };
}
