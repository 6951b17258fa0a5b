// Boxes of the floats that make a page's text run around wrapping shapes.
// 64 and 516 are the edges of the text column at margin inset 0; they do not
// move with the notebook's inset, and a shape's rotation is not considered.

import type { PlacedShape } from '../data/records';
import { PAGE_BODY_TOP, PAGE_WIDTH } from '../editor/page-geometry';

const COLUMN_LEFT = 64;
const COLUMN_RIGHT = 516;
const GAP = 16;
const TOP_SLACK = 8;

export interface WrapFloatBox {
  side: 'left' | 'right';
  width: number;
  height: number;
  marginTop: number;
}

/** One float per shape with `wrap` on, in list order. */
export function wrapFloatBoxes(shapes: readonly PlacedShape[], wrapTop = PAGE_BODY_TOP): WrapFloatBox[] {
  return shapes
    .filter((s) => s.wrap)
    .map((s) => {
      const side = s.x + s.width / 2 < PAGE_WIDTH / 2 ? 'left' : 'right';
      const reach = side === 'left' ? Math.max(0, s.x - COLUMN_LEFT) : Math.max(0, COLUMN_RIGHT - (s.x + s.width));
      return {
        side,
        width: s.width + GAP + reach,
        height: s.height + GAP,
        marginTop: Math.max(0, s.y - wrapTop - TOP_SLACK),
      };
    });
}
