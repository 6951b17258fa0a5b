// Conversions between the colour forms of the toolbar: "#rrggbb" text, RGB
// triples of whole bytes and unrounded HSV triples (hue in degrees).

export type Rgb = [number, number, number];
export type Hsv = [number, number, number];

/** The RGB form of #2a2a2a, given for any text that is not "#" and six digits. */
export const FALLBACK_RGB: Rgb = [42, 42, 42];

const HEX6 = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;

/** "#rrggbb" in either case to bytes; anything else gives [42, 42, 42]. */
export function hexToRgb(text: string): Rgb {
  const m = HEX6.exec(text);
  if (!m) return [...FALLBACK_RGB];
  return [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)];
}

/** Rounds halves upwards to a byte in 0..255 and writes it as two lower-case digits. */
export function byteToHex(n?: unknown): string {
  const value = typeof n === 'number' && Number.isFinite(n) ? n : 0;
  const byte = Math.min(255, Math.max(0, Math.floor(value + 0.5)));
  return byte.toString(16).padStart(2, '0');
}

/** "#rrggbb" text of an RGB triple. */
export function rgbToHex(rgb: Rgb): string {
  return '#' + rgb.map(byteToHex).join('');
}

export function rgbToHsv([r, g, b]: Rgb): Hsv {
  const rn = r / 255;
  const gn = g / 255;
  const bn = b / 255;
  const max = Math.max(rn, gn, bn);
  const d = max - Math.min(rn, gn, bn);
  let h = 0;
  if (d !== 0) {
    if (max === rn) h = (gn - bn) / d;
    else if (max === gn) h = (bn - rn) / d + 2;
    else h = (rn - gn) / d + 4;
  }
  const hue = (h * 60 + 360) % 360;
  return [hue, max > 0 ? d / max : 0, max];
}

export function hsvToRgb([h, s, v]: Hsv): Rgb {
  const c = v * s;
  const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = v - c;
  let rgb: [number, number, number];
  if (h < 60) rgb = [c, x, 0];
  else if (h < 120) rgb = [x, c, 0];
  else if (h < 180) rgb = [0, c, x];
  else if (h < 240) rgb = [0, x, c];
  else if (h < 300) rgb = [x, 0, c];
  else rgb = [c, 0, x];
  return rgb.map((ch) => Math.floor((ch + m) * 255 + 0.5)) as Rgb;
}

export function clamp01(n: number): number {
  return Math.min(1, Math.max(0, n));
}

/**
 * The map's next state for an `rgb` given from outside: unchanged when it is
 * what the state already shows; for greys, white and black (no meaningful
 * hue) the hue is kept.
 */
export function followOutsideRgb(state: Hsv, rgb: Rgb): Hsv {
  const shown = hsvToRgb(state);
  if (shown[0] === rgb[0] && shown[1] === rgb[1] && shown[2] === rgb[2]) return state;
  const next = rgbToHsv(rgb);
  if (next[1] === 0 || next[2] === 0) return [state[0], next[1], next[2]];
  return next;
}

/** The state after an arrow key on the square, or null for other keys. */
export function stepByKey(state: Hsv, key: string, shift: boolean): Hsv | null {
  const step = shift ? 0.1 : 0.02;
  const [h, s, v] = state;
  switch (key) {
    case 'ArrowRight':
      return [h, clamp01(s + step), v];
    case 'ArrowLeft':
      return [h, clamp01(s - step), v];
    case 'ArrowUp':
      return [h, s, clamp01(v + step)];
    case 'ArrowDown':
      return [h, s, clamp01(v - step)];
    default:
      return null;
  }
}
