// What the desktop shell runs before it quits or closes the window. A page's
// text waits up to 400 ms for its autosave, a note's typing for its pause,
// and a cover field is stored when it is left: ending the app at once would
// take those last words with it. The shell
// calls this page function, awaits it, and only then ends (it gives up
// after a few seconds, so a write that keeps failing cannot hold it open).

import { NOTEBOOK_FLUSH_EVENT } from '../editor/notebook-flush';
import type { SaveTracker } from './save-tracker';

/** The page function the shell awaits before it ends; src/shell/end_after_saves.cpp names it too. */
export const BEFORE_QUIT_FUNCTION = '__quilletBeforeQuit';

type QuitHooks = Record<typeof BEFORE_QUIT_FUNCTION, (() => Promise<void>) | undefined>;

/**
 * Offers the shell a function that writes every change waiting for a timer
 * at once and settles when the last pending save has. Gives back its removal.
 */
export function installBeforeQuit(tracker: Pick<SaveTracker, 'idle'>): () => void {
  const hooks = window as unknown as QuitHooks;
  const writePending = () => {
    // The field being written on is left, as a click elsewhere would leave
    // it; the open pages write their text now; the notes' pauses end by themselves.
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
    window.dispatchEvent(new Event(NOTEBOOK_FLUSH_EVENT));
    return tracker.idle();
  };
  hooks[BEFORE_QUIT_FUNCTION] = writePending;
  return () => {
    if (hooks[BEFORE_QUIT_FUNCTION] === writePending) delete hooks[BEFORE_QUIT_FUNCTION];
  };
}
