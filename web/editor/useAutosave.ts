import { useRef } from 'react';
import { updatePage } from '../data/store';
import { errorText } from '../shell/errorText';
import { createAutosave, SAVE_ERROR_EVENT, SAVE_FAILED, type Autosave, type SaveErrorDetail } from './autosave';

/** Announces a failed write of a page for the top banner. */
export function reportSaveError(pageId: string, err: unknown): void {
  const detail: SaveErrorDetail = { pageId, text: errorText(err, SAVE_FAILED) };
  window.dispatchEvent(new CustomEvent(SAVE_ERROR_EVENT, { detail }));
}

/** The autosave of the page `pageId`, writing its `contentHTML` through the store. */
export function useAutosave(pageId: string, trackSave: <T>(promise: Promise<T>) => Promise<T>): Autosave {
  const track = useRef(trackSave);
  track.current = trackSave;
  const ref = useRef<{ pageId: string; autosave: Autosave } | null>(null);
  if (!ref.current || ref.current.pageId !== pageId) {
    ref.current = {
      pageId,
      autosave: createAutosave({
        write: (html) => updatePage(pageId, { contentHTML: html }),
        trackSave: (promise) => track.current(promise),
        onError: (err) => reportSaveError(pageId, err),
      }),
    };
  }
  return ref.current.autosave;
}
