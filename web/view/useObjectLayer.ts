// What the picture layer and the shape layer share: the one selected object,
// the overrides shown while a gesture runs or an edit waits, the gestures
// themselves, the window keys and presses of a selection, and the writes,
// each one step of the undo journal through the page's object queue.
//
// An override is dropped only once the page on show carries the write that
// ended it (or the write failed): dropped earlier, the object would spring
// back to its old place for a frame, and a note's text field would take its
// old text back.

import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import type { Page, PlacedImage, PlacedShape } from '../data/records';
import { queueObjectsOfPagesUpdate, queuePageObjectsUpdate } from '../data/store';
import { reportSaveError } from '../editor/useAutosave';
import { useApp } from '../shell/useApp';
import type { GestureKind, ObjectBox, ObjectKind } from './object-geometry';
import { startGesture } from './object-gesture';

type ListName = 'images' | 'shapes';
type ObjectOf<L extends ListName> = L extends 'images' ? PlacedImage : PlacedShape;

/** Longest wait for the page on show to carry a write before its override goes anyway, in ms. */
const OVERRIDE_GRACE_MS = 1000;

export interface ObjectLayerOptions {
  page: Page;
  facingPage: Page | null | undefined;
  list: ListName;
  /** Called before an object leaves for the facing page (a note writes its pending text). */
  beforeDrop?: (id: string) => void;
  /** Called before an object is deleted (a note drops its pending text). */
  beforeRemove?: (id: string) => void;
}

export interface ObjectLayer<T extends PlacedImage | PlacedShape> {
  ref: RefObject<HTMLDivElement | null>;
  objects: T[];
  selectedId: string | null;
  select: (id: string | null) => void;
  setOverride: (id: string, fields: Partial<T>) => void;
  /** Drops the override of `id` once `write` has landed on the page on show. */
  releaseOverrideAfter: (id: string, write: Promise<unknown>) => void;
  change: (id: string, fields: Partial<T>) => Promise<void>;
  remove: (id: string) => Promise<void>;
  press: (e: React.PointerEvent, gesture: GestureKind, object: T, objectEl: HTMLElement | null) => void;
}

function boxOf(o: PlacedImage | PlacedShape): ObjectBox {
  return { x: o.x, y: o.y, width: o.width, height: o.height, rotation: o.rotation ?? 0 };
}

const GESTURE_FIELDS: Record<GestureKind, (keyof ObjectBox)[]> = {
  move: ['x', 'y'],
  resize: ['width', 'height'],
  rotate: ['rotation'],
};

function listOf<L extends ListName>(page: Page, list: L): ObjectOf<L>[] {
  return ((list === 'images' ? page.images : page.shapes) ?? []) as ObjectOf<L>[];
}

export function useObjectLayer<L extends ListName>(options: ObjectLayerOptions & { list: L }): ObjectLayer<ObjectOf<L>> {
  type T = ObjectOf<L>;
  const { page, list } = options;
  const { trackSave } = useApp();
  const ref = useRef<HTMLDivElement | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [overrides, setOverrides] = useState<Record<string, Partial<T>>>({});
  const active = useRef(new Set<string>());
  /** Overrides whose write has landed: they go when the page on show next changes. */
  const releasing = useRef(new Set<string>());
  const latest = useRef(options);
  latest.current = options;

  const pageId = page.id;

  const dropOverride = useCallback((id: string) => {
    releasing.current.delete(id);
    setOverrides((o) => {
      if (!(id in o)) return o;
      const next = { ...o };
      delete next[id];
      return next;
    });
  }, []);

  useEffect(() => {
    for (const id of [...releasing.current]) dropOverride(id);
  }, [page, dropOverride]);

  const setOverride = useCallback((id: string, fields: Partial<T>) => {
    releasing.current.delete(id);
    setOverrides((o) => ({ ...o, [id]: { ...o[id], ...fields } }));
  }, []);

  const releaseOverrideAfter = useCallback(
    (id: string, write: Promise<unknown>) => {
      write.then(
        () => {
          releasing.current.add(id);
          setTimeout(() => {
            if (releasing.current.has(id)) dropOverride(id);
          }, OVERRIDE_GRACE_MS);
        },
        () => dropOverride(id),
      );
    },
    [dropOverride],
  );

  const report = useCallback((write: Promise<void>) => {
    const tracked = trackSave(write);
    tracked.catch((err: unknown) => reportSaveError(latest.current.page.id, err));
    return tracked;
  }, [trackSave]);

  const change = useCallback(
    (id: string, fields: Partial<T>) =>
      report(
        queuePageObjectsUpdate(pageId, (fresh) => ({
          [list]: listOf(fresh, list).map((o) => (o.id === id ? { ...o, ...fields } : o)),
        })),
      ),
    [pageId, list, report],
  );

  const remove = useCallback(
    (id: string) => {
      setSelectedId((s) => (s === id ? null : s));
      latest.current.beforeRemove?.(id);
      return report(queuePageObjectsUpdate(pageId, (fresh) => ({ [list]: listOf(fresh, list).filter((o) => o.id !== id) })));
    },
    [pageId, list, report],
  );

  /**
   * Moves the object to the facing page as one step. Both lists are read
   * through both pages' queues when the move is written, so whatever landed
   * on either page during the drag stays, and the object goes as stored then.
   */
  const dropOnFacing = useCallback(
    (id: string, at: { x: number; y: number }) => {
      const facing = latest.current.facingPage;
      if (!facing) return Promise.resolve();
      latest.current.beforeDrop?.(id);
      return report(
        queueObjectsOfPagesUpdate([pageId, facing.id], ([from, to]) => {
          const moving = listOf(from, list).find((o) => o.id === id);
          if (!moving) return null;
          return [
            { [list]: listOf(from, list).filter((o) => o.id !== id) },
            { [list]: [...listOf(to, list), { ...moving, x: at.x, y: at.y }] },
          ];
        }),
      );
    },
    [pageId, list, report],
  );

  const press = useCallback(
    (e: React.PointerEvent, gesture: GestureKind, object: T, objectEl: HTMLElement | null) => {
      if (!objectEl || active.current.has(object.id)) return;
      active.current.add(object.id);
      setSelectedId(object.id);
      const kind: ObjectKind = list === 'images' ? 'picture' : (object as PlacedShape).kind;
      const shown = { ...object, ...(overridesRef.current[object.id] ?? {}) } as T;
      startGesture(e.nativeEvent, {
        gesture,
        kind,
        box: boxOf(shown),
        objectEl,
        facingPageId: latest.current.facingPage?.id ?? null,
        onChange: (box) => setOverride(object.id, pick(box, GESTURE_FIELDS[gesture]) as Partial<T>),
        onEnd: ({ box, changed, drop }) => {
          active.current.delete(object.id);
          if (drop) {
            setSelectedId(null);
            releaseOverrideAfter(object.id, dropOnFacing(object.id, drop));
          } else if (changed) {
            releaseOverrideAfter(object.id, change(object.id, pick(box, GESTURE_FIELDS[gesture]) as Partial<T>));
          } else {
            dropOverride(object.id);
          }
        },
      });
    },
    [list, setOverride, releaseOverrideAfter, dropOnFacing, change, dropOverride],
  );

  const overridesRef = useRef(overrides);
  overridesRef.current = overrides;

  // While something is selected: a press outside this layer's objects clears it
  // (on either page), Delete or Backspace outside a text field deletes it, Escape clears it.
  useEffect(() => {
    if (!selectedId) return;
    const onPress = (e: PointerEvent) => {
      const t = e.target as Element | null;
      const own = t?.closest?.(list === 'images' ? '.placed-image' : '.placed-shape, .shape-bar');
      if (!own || !ref.current?.contains(own)) setSelectedId(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        setSelectedId(null);
        return;
      }
      if (e.key !== 'Delete' && e.key !== 'Backspace') return;
      const t = e.target as Element | null;
      if (t?.closest?.('input, textarea, [contenteditable="true"]')) return;
      e.preventDefault();
      void remove(selectedId).catch(() => undefined);
    };
    window.addEventListener('pointerdown', onPress, true);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('keydown', onKey);
    };
  }, [selectedId, list, remove]);

  const objects = listOf(page, list).map((o) => (overrides[o.id] ? ({ ...o, ...overrides[o.id] } as T) : o));
  return { ref, objects, selectedId, select: setSelectedId, setOverride, releaseOverrideAfter, change, remove, press };
}

function pick(box: ObjectBox, keys: (keyof ObjectBox)[]): Partial<ObjectBox> {
  const out: Partial<ObjectBox> = {};
  for (const k of keys) out[k] = box[k];
  return out;
}
