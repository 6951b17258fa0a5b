import type { ReactNode } from 'react';
import { noteFillOrDefault, type PlacedShape } from '../data/records';

export interface NoteFaceProps {
  shape: PlacedShape;
  /** The live note passes its own grip and text area. */
  children?: ReactNode;
}

/** The face of a sticky note on its paper colour. */
export function NoteFace({ shape, children }: NoteFaceProps) {
  return (
    <div className="note-face" style={{ background: noteFillOrDefault(shape.fill), color: shape.color }}>
      {children ?? (
        <>
          <div className="note-grip" style={{ height: 16 }} />
          <div className="note-text">{shape.text ?? ''}</div>
        </>
      )}
    </div>
  );
}
