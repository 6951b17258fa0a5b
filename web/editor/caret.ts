// Caret helpers shared by the live page, the text flow and the notebook view.

import type { Editor } from '@tiptap/core';
import { elementScale } from './page-geometry';

/** Caret at `pos`, clamped to [1, document content size], then the editor's view takes focus. */
export function placeCaret(editor: Editor, pos: number): void {
  if (editor.isDestroyed) return;
  const size = editor.state.doc.content.size;
  editor.commands.setTextSelection(Math.max(1, Math.min(pos, size)));
  editor.view.focus();
}

/**
 * Types `text` at the caret as the keyboard would: each line break splits
 * the block (Enter), each non-empty piece is inserted with the caret's marks.
 */
export function insertTypedText(editor: Editor, text: string): void {
  if (editor.isDestroyed) return;
  const pieces = text.split(/\r\n|\r|\n/);
  pieces.forEach((piece, i) => {
    if (i > 0) editor.commands.splitBlock();
    if (piece !== '')
      editor.commands.command(({ tr }) => {
        tr.insertText(piece);
        return true;
      });
  });
}

/** Share of a line unit that must stay free below a closing object block for a new line to be added. */
const FREE_LINE_SHARE = 0.9;

/**
 * Settles the end of a page and puts the caret there. A page ending in a
 * picture, table, rule, list or quote with room for a line below it gets an
 * empty paragraph (outside the undo history) so the caret has a line to sit
 * on; with `backspace`, and only when nothing was added and the page does not
 * already end in such a block and an empty line, Backspace is pressed once
 * as the user's own key.
 */
export function settleEndOfPage(editor: Editor, unit: number, backspace: boolean): void {
  if (editor.isDestroyed) return;
  let added = false;
  const last = editor.state.doc.lastChild;
  if (last && !last.isTextblock) {
    const dom = editor.view.dom as HTMLElement;
    const wrap = dom.closest('.editor-wrap') as HTMLElement | null;
    const lastEl = dom.lastElementChild;
    if (wrap && lastEl) {
      const free = wrap.getBoundingClientRect().bottom - lastEl.getBoundingClientRect().bottom;
      if (free >= FREE_LINE_SHARE * unit * elementScale(wrap)) {
        const { state } = editor;
        const paragraph = state.schema.nodes.paragraph.create();
        editor.view.dispatch(state.tr.insert(state.doc.content.size, paragraph).setMeta('addToHistory', false));
        added = true;
      }
    }
  }
  const doc = editor.state.doc;
  const count = doc.childCount;
  const endsInObjectThenEmptyLine =
    count >= 2 && !doc.child(count - 2).isTextblock && doc.child(count - 1).isTextblock && doc.child(count - 1).content.size === 0;
  editor.commands.focus('end');
  if (backspace && !added && !endsInObjectThenEmptyLine) pressBackspace(editor);
}

/**
 * Backspace as the user's key does it. The editor's keyboard-shortcut
 * command runs only the editor's own Backspace commands (joining blocks,
 * selecting a node); deleting a character is left to the browser's native
 * editing, which a synthetic key never triggers (TipTap 3.35). So when the
 * shortcut changes nothing, the character before the caret is deleted.
 */
function pressBackspace(editor: Editor): void {
  const doc = editor.state.doc;
  editor.commands.keyboardShortcut('Backspace');
  if (!editor.state.doc.eq(doc)) return;
  const { $from, empty } = editor.state.selection;
  if (!empty || $from.parentOffset === 0) return;
  const text = $from.parent.textBetween(0, $from.parentOffset, undefined, '\ufffc');
  const width = /[\ud800-\udbff][\udc00-\udfff]$/.test(text) ? 2 : 1;
  editor.view.dispatch(editor.state.tr.delete($from.pos - width, $from.pos).scrollIntoView());
}
