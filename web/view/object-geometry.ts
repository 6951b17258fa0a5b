// Geometry of the gestures on placed pictures, shapes and sticky notes.
//
// Two spaces meet here: screen pixels (pointer positions, on-screen boxes)
// and page units (the stored boxes of a 560 × 760 page). A gesture keeps the
// object's box as it was when the press began and turns every pointer
// position into a new box; nothing is rounded but a note's sides, which
// `clampNoteSize` rounds.

import { clampNoteSize, type ShapeKind } from '../data/records';
import { PAGE_WIDTH } from '../editor/page-geometry';

/** Narrowest placed picture, in page units. */
export const MIN_PICTURE_WIDTH = 40;
/** Smallest side of a shape other than a note or a line, in page units. */
export const MIN_SHAPE_SIDE = 24;
/** Thinnest line shape, in page units. */
export const MIN_LINE_HEIGHT = 4;
/** Rotation step with Shift held, in degrees. */
export const ROTATION_STEP = 15;
/** Gap between a selected shape and its bar, in page units. */
export const SHAPE_BAR_GAP = 22;
/** Height of a note's grip, in page units. */
export const NOTE_GRIP_HEIGHT = 16;
/** Pause after the last note edit before it is saved, in ms. */
export const NOTE_SAVE_MS = 700;
/** Widest picture put into the text, in page units. */
export const INLINE_PICTURE_MAX_WIDTH = 452;

/** A point in screen pixels. */
export interface ScreenPoint {
  sx: number;
  sy: number;
}

/** A rectangle on screen, in pixels (a DOMRect fits). */
export interface ScreenRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** An object's box in page units; rotation in degrees clockwise about its centre. */
export interface ObjectBox {
  x: number;
  y: number;
  width: number;
  height: number;
  rotation: number;
}

export type GestureKind = 'move' | 'resize' | 'rotate';
/** What is being resized: a picture keeps its proportions, a note its bounds. */
export type ObjectKind = 'picture' | ShapeKind;

/** The display scale of a page shown `screenWidth` pixels wide (pixels per page unit). */
export function displayScale(screenWidth: number): number {
  return screenWidth / PAGE_WIDTH || 1;
}

/** (x, y) turned by `degrees`: (x cos d − y sin d, x sin d + y cos d). */
export function rotateVector(x: number, y: number, degrees: number): { x: number; y: number } {
  const r = (degrees * Math.PI) / 180;
  const c = Math.cos(r);
  const s = Math.sin(r);
  return { x: x * c - y * s, y: x * s + y * c };
}

/** The angle of `point` seen from `centre`, in degrees, 0 straight above and growing clockwise. */
export function angleFromCentre(centre: ScreenPoint, point: ScreenPoint): number {
  return (Math.atan2(point.sy - centre.sy, point.sx - centre.sx) * 180) / Math.PI + 90;
}

/** An angle as stored: with `snap` the nearest multiple of 15 (halves upwards), then in [0, 360). */
export function rotationFor(angle: number, snap: boolean): number {
  const a = snap ? Math.floor(angle / ROTATION_STEP + 0.5) * ROTATION_STEP : angle;
  return ((a % 360) + 360) % 360;
}

/** The box moved by (dx, dy) page units, without any bound. */
export function movedBox(start: ObjectBox, dx: number, dy: number): ObjectBox {
  return { ...start, x: start.x + dx, y: start.y + dy };
}

/**
 * The box resized by a drag of (dx, dy) page units on the page, measured
 * along the object's own axes: a picture keeps its proportions, a note stays
 * within 90 … 300, any other shape keeps 24 units a side (a line 4 high).
 */
export function resizedBox(kind: ObjectKind, start: ObjectBox, dx: number, dy: number): ObjectBox {
  const along = rotateVector(dx, dy, -start.rotation);
  if (kind === 'picture') {
    const aspect = start.width / start.height || 1;
    const width = Math.max(MIN_PICTURE_WIDTH, start.width + along.x);
    return { ...start, width, height: width / aspect };
  }
  if (kind === 'note') {
    return { ...start, width: clampNoteSize(start.width + along.x), height: clampNoteSize(start.height + along.y) };
  }
  const minHeight = kind === 'line' ? MIN_LINE_HEIGHT : MIN_SHAPE_SIDE;
  return {
    ...start,
    width: Math.max(MIN_SHAPE_SIDE, start.width + along.x),
    height: Math.max(minHeight, start.height + along.y),
  };
}

/** What one pointer position makes of the box, for a gesture that started at `from`. */
export function gestureBox(
  gesture: GestureKind,
  kind: ObjectKind,
  start: ObjectBox,
  from: ScreenPoint,
  to: ScreenPoint,
  scale: number,
  centre: ScreenPoint,
  shift: boolean,
): ObjectBox {
  const dx = (to.sx - from.sx) / scale;
  const dy = (to.sy - from.sy) / scale;
  if (gesture === 'move') return movedBox(start, dx, dy);
  if (gesture === 'resize') return resizedBox(kind, start, dx, dy);
  return { ...start, rotation: rotationFor(angleFromCentre(centre, to), shift) };
}

/** True when the two boxes differ in any field. */
export function boxChanged(a: ObjectBox, b: ObjectBox): boolean {
  return a.x !== b.x || a.y !== b.y || a.width !== b.width || a.height !== b.height || a.rotation !== b.rotation;
}

/**
 * The point in page units of a page shown at `rect` with `scale`, or null
 * when `point` lies outside it (edges count as inside).
 */
export function pointOnPageRect(rect: ScreenRect, point: ScreenPoint, scale: number): { x: number; y: number } | null {
  const inside =
    point.sx >= rect.left && point.sx <= rect.left + rect.width && point.sy >= rect.top && point.sy <= rect.top + rect.height;
  if (!inside) return null;
  return { x: (point.sx - rect.left) / scale, y: (point.sy - rect.top) / scale };
}

/**
 * The size in page units of a placed picture `width` units wide put into the
 * text, whose encoded picture is `w` × `h` pixels.
 */
export function inlinePictureSize(width: number, w: number, h: number): { width: number; height: number } {
  const out = Math.min(Math.round(width), INLINE_PICTURE_MAX_WIDTH);
  return { width: out, height: Math.round((out * h) / w) };
}
