// The armed highlighter: while a colour is armed, every release of a press
// inside a page editor highlights what the press selected. The step waits
// for the next turn of the event loop so the editor's own handling of the
// release (which settles the selection) comes first.

import { useEffect, useState } from 'react';
import type { Editor } from '@tiptap/core';
import { applyToSpreadSelection, getSpreadSelection } from '../editor/extensions/spread-selection';

const ARMED_CLASS = 'hl-armed';

function editorAt(target: EventTarget | null): Editor | null {
  const el = target instanceof Element ? target.closest('.ProseMirror') : null;
  const editor = (el as (Element & { editor?: Editor }) | null)?.editor;
  return editor && !editor.isDestroyed ? editor : null;
}

function highlightRelease(target: EventTarget | null, color: string): void {
  if (getSpreadSelection()) {
    applyToSpreadSelection((chain) => chain.setHighlight(color));
    return;
  }
  const editor = editorAt(target);
  if (!editor || !editor.isEditable || editor.state.selection.empty) return;
  const end = editor.state.selection.to;
  editor.chain().setHighlight(color).focus().setTextSelection(end).run();
}

/** The armed colour (null when off) and its setter; keeps the body class and listeners in step. */
export function useHighlighter(): [string | null, (color: string | null) => void] {
  const [armed, setArmed] = useState<string | null>(null);

  useEffect(() => {
    if (!armed) return;
    document.body.classList.add(ARMED_CLASS);
    const onRelease = (e: Event) => {
      if (!editorAt(e.target)) return;
      const target = e.target;
      setTimeout(() => highlightRelease(target, armed), 0);
    };
    document.addEventListener('mouseup', onRelease);
    document.addEventListener('touchend', onRelease);
    return () => {
      document.body.classList.remove(ARMED_CLASS);
      document.removeEventListener('mouseup', onRelease);
      document.removeEventListener('touchend', onRelease);
    };
  }, [armed]);

  return [armed, setArmed];
}
