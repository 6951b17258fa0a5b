import type { CSSProperties } from 'react';

/** The box of a placed object on its page: place, size and turn about its centre (page units, degrees). */
export function objectBox(o: { x: number; y: number; width: number; height: number; rotation?: number }): CSSProperties {
  return {
    left: o.x,
    top: o.y,
    width: o.width,
    height: o.height,
    transform: `rotate(${o.rotation ?? 0}deg)`,
  };
}
