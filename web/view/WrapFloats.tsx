import type { PlacedShape } from '../data/records';
import { PAGE_BODY_TOP } from '../editor/page-geometry';
import { wrapFloatBoxes } from './wrap-floats';

export interface WrapFloatsProps {
  shapes: readonly PlacedShape[];
  /** Page y where the editor wrap starts; the live page passes its measured top. */
  wrapTop?: number;
}

/** Empty floats at the start of the editor wrap, so the text runs beside and below wrapping shapes. */
export function WrapFloats({ shapes, wrapTop = PAGE_BODY_TOP }: WrapFloatsProps) {
  return (
    <>
      {wrapFloatBoxes(shapes, wrapTop).map((box, i) => (
        <div
          key={i}
          className="wrap-float"
          aria-hidden="true"
          style={{ float: box.side, clear: 'none', width: box.width, height: box.height, marginTop: box.marginTop }}
        />
      ))}
    </>
  );
}
