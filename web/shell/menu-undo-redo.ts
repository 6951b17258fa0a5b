// Bridge from the native Edit menu's Undo and Redo items to the interface.
// The notebook view cancels "vl-undo-redo" when it steps its own journal;
// otherwise the focused text field's own undo runs.

import { isDesktopApp, listenNative } from './native';

export const MENU_UNDO_REDO_EVENT = 'vl-undo-redo';

export type UndoRedo = 'undo' | 'redo';

function deliver(kind: UndoRedo): void {
  const event = new CustomEvent<UndoRedo>(MENU_UNDO_REDO_EVENT, { detail: kind, cancelable: true });
  const handled = !window.dispatchEvent(event);
  if (!handled) document.execCommand(kind);
}

/** Starts the bridge in the desktop app; returns the function that stops it. */
export function listenForMenuUndoRedo(): () => void {
  if (!isDesktopApp()) return () => {};
  let stopped = false;
  // A subscription may complete after the stop; its handler then ignores
  // the event and the subscription is removed at once.
  const stopUndo = listenNative('vl-undo', () => {
    if (!stopped) deliver('undo');
  });
  const stopRedo = listenNative('vl-redo', () => {
    if (!stopped) deliver('redo');
  });
  return () => {
    stopped = true;
    stopUndo();
    stopRedo();
  };
}
