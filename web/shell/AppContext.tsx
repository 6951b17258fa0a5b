// The app-wide interface state shared by the page editors, the notebook
// view, the toolbar, the ink layer and the home screen. The value is rebuilt
// only when one of its shown fields changes; `typingStyle` is a mutable
// reference so the caret's style can change without re-rendering anything.
// The save state has a context of its own: it flips twice for every save,
// and only the label that shows it needs to draw again then, not the pages
// and the toolbar.

import { createContext, useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject, type ReactNode } from 'react';
import type { Editor } from '@tiptap/core';
import { installBeforeQuit } from './before-quit';
import { createSaveTracker, type SaveState } from './save-tracker';
import { readReduceMotion, storeReduceMotion } from './reduce-motion';

export type PenTool = 'off' | 'pen' | 'eraser';

export interface Pen {
  tool: PenTool;
  size: number;
  /** "#rrggbb". */
  color: string;
}

export const DEFAULT_PEN: Pen = { tool: 'off', size: 3, color: '#2a2a2a' };

/** The last text style used, carried into empty lines. */
export interface TypingStyle {
  fontSize?: string;
  fontFamily?: string;
  color?: string;
}

export interface AppContextValue {
  trackSave: <T>(promise: Promise<T>) => Promise<T>;
  activeEditor: Editor | null;
  setActiveEditor: (editor: Editor | null) => void;
  activePageId: string | null;
  setActivePageId: (id: string | null) => void;
  reduceMotion: boolean;
  setReduceMotion: (on: boolean) => void;
  pen: Pen;
  setPen: (changes: Partial<Pen>) => void;
  inkClearSignal: number;
  requestInkClear: () => void;
  typingStyle: MutableRefObject<TypingStyle>;
}

export const AppContext = createContext<AppContextValue | null>(null);
export const SaveStateContext = createContext<SaveState>('saved');

/** Holds the app-wide state for its children. */
export function AppProvider({ children }: { children?: ReactNode }) {
  const [saveState, setSaveState] = useState<SaveState>('saved');
  const [activeEditor, setActiveEditor] = useState<Editor | null>(null);
  const [activePageId, setActivePageId] = useState<string | null>(null);
  const [reduceMotion, setReduceMotionState] = useState<boolean>(readReduceMotion);
  const [pen, setPenState] = useState<Pen>(DEFAULT_PEN);
  const [inkClearSignal, setInkClearSignal] = useState(0);
  const typingStyle = useRef<TypingStyle>({});

  const tracker = useRef<ReturnType<typeof createSaveTracker> | null>(null);
  if (!tracker.current) tracker.current = createSaveTracker(setSaveState);
  const trackSave = useCallback(<T,>(promise: Promise<T>) => tracker.current!.track(promise), []);
  // Quitting or closing the window waits for what the saves still hold.
  useEffect(() => installBeforeQuit(tracker.current!), []);

  const setReduceMotion = useCallback((on: boolean) => {
    setReduceMotionState(on);
    storeReduceMotion(on);
  }, []);
  const setPen = useCallback((changes: Partial<Pen>) => setPenState((p) => ({ ...p, ...changes })), []);
  const requestInkClear = useCallback(() => setInkClearSignal((n) => n + 1), []);

  const value = useMemo<AppContextValue>(
    () => ({
      trackSave,
      activeEditor,
      setActiveEditor,
      activePageId,
      setActivePageId,
      reduceMotion,
      setReduceMotion,
      pen,
      setPen,
      inkClearSignal,
      requestInkClear,
      typingStyle,
    }),
    [activeEditor, activePageId, reduceMotion, pen, inkClearSignal, trackSave, setReduceMotion, setPen, requestInkClear],
  );

  return (
    <AppContext.Provider value={value}>
      <SaveStateContext.Provider value={saveState}>{children}</SaveStateContext.Provider>
    </AppContext.Provider>
  );
}
