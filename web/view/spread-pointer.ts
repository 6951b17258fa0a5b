// The two-page selection by pointer: a drag that starts in one page's text
// and crosses the spine selects from its anchor to the end of that page and
// from the start of the other page to the pointer (or the mirror of that
// from the right page). The listeners sit on the window in the capture
// phase; a press outside the spread (on the toolbar) keeps the selection so
// the toolbar can act on it.

import type { Editor } from '@tiptap/core';
import { lastCaretPosition, setSpreadSelection } from '../editor/extensions/spread-selection';

type Side = 'left' | 'right';

interface Anchor {
  editor: Editor;
  side: Side;
  anchor: number;
}

/** The editor whose text element is `el`, among the live ones. */
export type EditorOfElement = (el: Element) => Editor | null;

function isLive(editor: Editor | null): editor is Editor {
  return !!editor && !editor.isDestroyed;
}

/** Position in `editor` at the pointer, clamped to its text element as the drag rule asks. */
function positionIn(editor: Editor, x: number, y: number): number {
  const box = editor.view.dom.getBoundingClientRect();
  const last = lastCaretPosition(editor);
  if (y < box.top) return 1;
  if (y > box.bottom) return last;
  const left = Math.min(Math.max(x, box.left + 1), box.right - 1);
  return editor.view.posAtCoords({ left, top: y })?.pos ?? last;
}

/** Installs the drag listeners; returns the function that removes them and clears the selection. */
export function installSpreadPointerSelection(editorOf: EditorOfElement): () => void {
  let anchor: Anchor | null = null;

  const down = (e: PointerEvent) => {
    const target = e.target instanceof Element ? e.target : null;
    if (!target?.closest('.spread')) return;
    setSpreadSelection(null);
    anchor = null;
    if (e.button !== 0) return;
    const text = target.closest('.ProseMirror');
    const page = text?.closest('.page');
    const editor = text ? editorOf(text) : null;
    if (!page || !isLive(editor)) return;
    const at = editor.view.posAtCoords({ left: e.clientX, top: e.clientY })?.pos;
    if (at === undefined) return;
    anchor = { editor, side: page.classList.contains('left') ? 'left' : 'right', anchor: at };
  };

  const move = (e: PointerEvent) => {
    if (!anchor || (e.buttons & 1) === 0) return;
    const otherSide: Side = anchor.side === 'left' ? 'right' : 'left';
    const otherPage = document.querySelector(`.spread .page.${otherSide}`);
    const otherText = otherPage?.querySelector('.ProseMirror');
    const other = otherText ? editorOf(otherText) : null;
    if (!otherPage || !isLive(other) || !isLive(anchor.editor)) return;
    const box = otherPage.getBoundingClientRect();
    const over = anchor.side === 'left' ? e.clientX >= box.left : e.clientX <= box.right;
    if (!over) {
      setSpreadSelection(null);
      return;
    }
    const p = positionIn(other, e.clientX, e.clientY);
    if (anchor.side === 'left') {
      setSpreadSelection([
        { editor: anchor.editor, from: anchor.anchor, to: lastCaretPosition(anchor.editor) },
        { editor: other, from: 1, to: p },
      ]);
    } else {
      setSpreadSelection([
        { editor: other, from: p, to: lastCaretPosition(other) },
        { editor: anchor.editor, from: 1, to: anchor.anchor },
      ]);
    }
  };

  const up = () => {
    anchor = null;
  };

  window.addEventListener('pointerdown', down, true);
  window.addEventListener('pointermove', move, true);
  window.addEventListener('pointerup', up, true);
  return () => {
    window.removeEventListener('pointerdown', down, true);
    window.removeEventListener('pointermove', move, true);
    window.removeEventListener('pointerup', up, true);
    setSpreadSelection(null);
  };
}
