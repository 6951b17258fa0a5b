import { useLayoutEffect, useRef, type ReactNode } from 'react';

/** Space kept between a popover and the window's right edge, in CSS pixels. */
const EDGE_GAP = 8;

/** The left offset that keeps a box whose right edge lies at `right` (at offset 0) inside the window. */
export function popoverLeft(right: number, windowWidth: number): number {
  const limit = windowWidth - EDGE_GAP;
  return right > limit ? limit - right : 0;
}

/** A toolbar popover box, shifted left after each render when it would leave the window. */
export function Popover({ className = '', children }: { className?: string; children?: ReactNode }) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    el.style.left = '0px';
    const right = el.getBoundingClientRect().right;
    el.style.left = `${popoverLeft(right, window.innerWidth)}px`;
  });
  return (
    <div ref={box} className={`tb-pop ${className}`.trim()}>
      {children}
    </div>
  );
}
