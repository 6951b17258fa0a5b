// The port through which the store tells the undo journal about a change
// before it writes it. The journal lives above this layer (it drives the
// page editors) and installs itself here; with nothing installed, nothing is
// recorded.

import type { Page, PlacedImage, PlacedShape } from './records';

/** A page's objects as stored before a change. */
export interface PageObjectsSnapshot {
  pageId: string;
  images: PlacedImage[];
  shapes: PlacedShape[];
}

export interface UndoRecorder {
  /**
   * A header change of `page` (as stored now) to the fields `keys`, sorted
   * and joined by ","; with `coalesce`, quick edits of the same keys merge.
   */
  recordMetaChange(page: Page, keys: string, coalesce: boolean): void;
  /** One objects step over every page of `change.before`. */
  recordObjectsChange(change: { before: PageObjectsSnapshot[] }): void;
}

let recorder: UndoRecorder | null = null;

/** Installs (or with null removes) the recorder the store reports to. */
export function setUndoRecorder(next: UndoRecorder | null): void {
  recorder = next;
}

/** The installed recorder, or null. */
export function undoRecorder(): UndoRecorder | null {
  return recorder;
}
