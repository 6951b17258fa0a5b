// The plain rules of the ink layer: the canvas size, where a pointer lands on
// it, how wide a stroke is, the capped snapshot history behind stroke-by-
// stroke undo, the pen cursor, and the chain that writes drawings in order.

import type { PenTool } from '../shell/AppContext';

/** Canvas pixels per page unit, whatever the zoom or the screen's density. */
export const INK_SCALE = 2;
export const INK_WIDTH = 1120;
export const INK_HEIGHT = 1520;
/** A page's width in page units. */
const PAGE_WIDTH = INK_WIDTH / INK_SCALE;
/** Most snapshots a page's undo stack keeps; the oldest goes first. */
export const MAX_INK_SNAPSHOTS = 30;
/** A pen at full pressure draws this many times as wide as at no pressure. */
export const MAX_PRESSURE_FACTOR = 1.6;

/** The width factor of a pointer: its pressure × 1.6 for a pen that reports one, else 1. */
export function pressureFactor(pointerType: string, pressure: number): number {
  return pointerType === 'pen' && pressure > 0 ? pressure * MAX_PRESSURE_FACTOR : 1;
}

/** Line width in canvas pixels: the pen draws `size` page units wide, the eraser four times that. */
export function strokeWidth(tool: PenTool, size: number, pointerType: string, pressure: number): number {
  const base = tool === 'eraser' ? size * 4 : size;
  return base * INK_SCALE * pressureFactor(pointerType, pressure);
}

/** The canvas point under a pointer at (clientX, clientY), for a canvas shown at `rect`. */
export function canvasPoint(
  clientX: number,
  clientY: number,
  rect: { left: number; top: number; width: number; height: number },
): { x: number; y: number } {
  return {
    x: ((clientX - rect.left) / (rect.width || 1)) * INK_WIDTH,
    y: ((clientY - rect.top) / (rect.height || 1)) * INK_HEIGHT,
  };
}

/**
 * The eraser circle under a finger at (clientX, clientY), on a canvas shown
 * at `rect`: its side on screen is max(6, size × 4 × the display scale)
 * pixels, centred on the touch point. The circle lies inside the scaled
 * book, so the box is given in the page's own units (560 to a page width):
 * `side`, and `x`, `y` of its top-left corner.
 */
export function eraserIndicatorBox(
  size: number,
  clientX: number,
  clientY: number,
  rect: { left: number; top: number; width: number },
): { side: number; x: number; y: number } {
  const scale = (rect.width || PAGE_WIDTH) / PAGE_WIDTH;
  const side = Math.max(6, size * 4 * scale) / scale;
  return { side, x: (clientX - rect.left) / scale - side / 2, y: (clientY - rect.top) / scale - side / 2 };
}

/**
 * Undo and redo stacks of whole-canvas snapshots. A new step drops the redo
 * stack; each stack holds at most `cap` snapshots.
 */
export class SnapshotHistory<T> {
  private undoStack: T[] = [];
  private redoStack: T[] = [];

  constructor(private readonly cap = MAX_INK_SNAPSHOTS) {}

  /** Keeps the canvas as it was before a stroke or a clearing. */
  push(snapshot: T): void {
    this.undoStack.push(snapshot);
    if (this.undoStack.length > this.cap) this.undoStack.shift();
    this.redoStack = [];
  }

  /** The snapshot to paint for undo, with `current` kept for redo; null with nothing to undo. */
  undo(current: T): T | null {
    return this.step(this.undoStack, this.redoStack, current);
  }

  /** The snapshot to paint for redo, with `current` kept for undo; null with nothing to redo. */
  redo(current: T): T | null {
    return this.step(this.redoStack, this.undoStack, current);
  }

  private step(from: T[], to: T[], current: T): T | null {
    const taken = from.pop();
    if (taken === undefined) return null;
    to.push(current);
    if (to.length > this.cap) to.shift();
    return taken;
  }

  get sizes(): { undo: number; redo: number } {
    return { undo: this.undoStack.length, redo: this.redoStack.length };
  }
}

/** The CSS cursor of the ink canvas: a circle of the tool's width, hot spot in its centre. */
export function inkCursor(tool: PenTool, size: number, color: string): string {
  if (tool === 'off') return 'auto';
  const eraser = tool === 'eraser';
  const d = Math.max(8, Math.round(size * (eraser ? 3.2 : 1.8)));
  const r = Math.max(1, d / 2 - 1);
  const fill = eraser ? 'rgba(255,255,255,0.4)' : 'rgba(0,0,0,0.05)';
  const stroke = eraser ? '#333333' : color;
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${d}" height="${d}" viewBox="0 0 ${d} ${d}"><circle cx="${d / 2}" cy="${d / 2}" r="${r}" fill="${fill}" stroke="${stroke}" stroke-width="1.5"/></svg>`;
  return `url("data:image/svg+xml;base64,${btoa(svg)}") ${d / 2} ${d / 2}, auto`;
}

/**
 * Writes one after another: each task starts when the one before it has
 * settled, so a slow early drawing never lands over a later one. A failed
 * write does not stop the chain; it reaches its own caller.
 */
export function createWriteChain(): <T>(task: () => Promise<T>) => Promise<T> {
  let tail: Promise<unknown> = Promise.resolve();
  return <T>(task: () => Promise<T>) => {
    const run = tail.then(task, task);
    tail = run.catch(() => undefined);
    return run;
  };
}
