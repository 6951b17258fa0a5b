// One press-to-release gesture on a placed object: move, resize or rotate.
// The pointer is captured on the pressed element and the gesture's listeners
// sit there, so the pointer may leave the object. Each move hands the new box
// to `onChange` (shown at once, stored nothing); the release hands the last
// box, and for a move over the facing page the point where it was let go.

import {
  boxChanged,
  displayScale,
  gestureBox,
  pointOnPageRect,
  type GestureKind,
  type ObjectBox,
  type ObjectKind,
  type ScreenPoint,
} from './object-geometry';

export interface GestureEnd {
  box: ObjectBox;
  changed: boolean;
  /** Where a move was let go on the facing page, in its page units; null elsewhere. */
  drop: { x: number; y: number } | null;
}

export interface GestureOptions {
  gesture: GestureKind;
  kind: ObjectKind;
  box: ObjectBox;
  /** The object's own element, whose on-screen box gives the centre of rotation. */
  objectEl: HTMLElement;
  facingPageId: string | null;
  onChange: (box: ObjectBox) => void;
  onEnd: (end: GestureEnd) => void;
}

/** The element of the page `pageId` on show, if any. */
export function pageElement(pageId: string): HTMLElement | null {
  return document.querySelector<HTMLElement>(`.page[data-page-id="${CSS.escape(pageId)}"]`);
}

/** The point under `point` in the units of the facing page, or null when it is not over that page. */
export function pointOnFacingPage(facing: HTMLElement, point: ScreenPoint, scale: number) {
  return pointOnPageRect(facing.getBoundingClientRect(), point, scale);
}

/**
 * Marks the page and its half as the source of a drag, so the page shows what
 * lies outside it and its half stands above the other one; returns the unmarking.
 */
export function markDragSource(page: HTMLElement): () => void {
  const half = page.closest('.half');
  page.classList.add('drag-source');
  half?.classList.add('drag-source');
  return () => {
    page.classList.remove('drag-source');
    half?.classList.remove('drag-source');
  };
}

/** Starts a gesture from a pointerdown on `e.currentTarget`. */
export function startGesture(e: PointerEvent, options: GestureOptions): void {
  const target = e.currentTarget as HTMLElement;
  e.preventDefault();
  e.stopPropagation();
  try {
    target.setPointerCapture(e.pointerId);
  } catch {
    // A pointer that cannot be captured still drives the gesture while it stays over the element.
  }
  const page = options.objectEl.closest<HTMLElement>('.page');
  const scale = displayScale(page?.getBoundingClientRect().width ?? 0);
  const from = { sx: e.clientX, sy: e.clientY };
  const r = options.objectEl.getBoundingClientRect();
  const centre = { sx: r.left + r.width / 2, sy: r.top + r.height / 2 };
  const unmark = options.gesture === 'move' && page ? markDragSource(page) : () => undefined;
  let last = from;
  let box = options.box;

  const onMove = (ev: PointerEvent) => {
    if (ev.pointerId !== e.pointerId) return;
    last = { sx: ev.clientX, sy: ev.clientY };
    box = gestureBox(options.gesture, options.kind, options.box, from, last, scale, centre, ev.shiftKey);
    options.onChange(box);
  };
  const onUp = (ev: PointerEvent) => {
    if (ev.pointerId !== e.pointerId) return;
    target.removeEventListener('pointermove', onMove);
    target.removeEventListener('pointerup', onUp);
    target.removeEventListener('pointercancel', onUp);
    unmark();
    let drop: GestureEnd['drop'] = null;
    if (options.gesture === 'move' && options.facingPageId) {
      const facing = pageElement(options.facingPageId);
      if (facing) drop = pointOnFacingPage(facing, last, scale);
    }
    options.onEnd({ box, changed: boxChanged(box, options.box), drop });
  };
  target.addEventListener('pointermove', onMove);
  target.addEventListener('pointerup', onUp);
  target.addEventListener('pointercancel', onUp);
}
