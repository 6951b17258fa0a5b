// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Editor } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { Highlight } from './extensions/highlight';
import {
  SpreadSelection,
  applyToSpreadSelection,
  deleteSpreadSelection,
  getSpreadSelection,
  lastCaretPosition,
  setSpreadSelection,
  spreadSelectionContent,
} from './extensions/spread-selection';
import { attachEditor, clearJournal, detachEditor, journalCanStep, journalUndo, syncTextDepth } from './journal';

let left: Editor;
let right: Editor;

function mount(pageId: string, html: string): Editor {
  const editor = new Editor({ extensions: [StarterKit, Highlight, SpreadSelection], content: html });
  editor.on('update', () => syncTextDepth(pageId, editor));
  attachEditor(pageId, editor);
  return editor;
}

const shown = (e: Editor) => [...e.view.dom.querySelectorAll('.spread-sel')].map((s) => s.textContent).join('|');
const microtask = () => new Promise<void>((r) => queueMicrotask(r));

beforeEach(() => {
  left = mount('L', '<p>left one</p><p>left two</p>');
  right = mount('R', '<p>right one</p><p>right two</p>');
});

afterEach(() => {
  setSpreadSelection(null);
  for (const [id, e] of [
    ['L', left],
    ['R', right],
  ] as const) {
    detachEditor(id, e);
    e.destroy();
  }
  clearJournal();
});

/** From the middle of the left page's second paragraph to the middle of the right page's first. */
function middleToMiddle() {
  const leftFrom = 11 + 5; // "left two" starts at 11; after "left "
  setSpreadSelection([
    { editor: left, from: leftFrom, to: lastCaretPosition(left) },
    { editor: right, from: 1, to: 6 },
  ]);
  return leftFrom;
}

describe('two-page selection', () => {
  it('two empty ranges clear it; one non-empty keeps both and shows only that one', () => {
    setSpreadSelection([
      { editor: left, from: 3, to: 3 },
      { editor: right, from: 4, to: 2 },
    ]);
    expect(getSpreadSelection()).toBeNull();
    const list = [
      { editor: left, from: 3, to: 3 },
      { editor: right, from: 1, to: 6 },
    ];
    setSpreadSelection(list);
    expect(getSpreadSelection()).toBe(list);
    expect([shown(left), shown(right)]).toEqual(['', 'right']);
    expect(spreadSelectionContent()).toEqual({ html: 'right', text: 'right' });
    // Decorations are no edits: nothing to undo.
    expect(journalCanStep('undo')).toBe(false);
  });

  it('copies the ranges in order as HTML pieces and lines of text', () => {
    setSpreadSelection([
      { editor: left, from: 6, to: lastCaretPosition(left) },
      { editor: right, from: 1, to: 6 },
    ]);
    expect(spreadSelectionContent()).toEqual({ html: '<p>one</p><p>left two</p>right', text: 'one\nleft two\nright' });
  });

  it('any other change of a member document clears it on both pages', async () => {
    middleToMiddle();
    right.view.dispatch(right.state.tr.insertText('X', 1).setMeta('addToHistory', false));
    expect(getSpreadSelection()).not.toBeNull();
    await microtask();
    expect(getSpreadSelection()).toBeNull();
    expect([shown(left), shown(right)]).toEqual(['', '']);
  });

  it('deletes both ranges as one step, the caret where the left range began', async () => {
    const leftFrom = middleToMiddle();
    const focused = await deleteSpreadSelection();
    expect(focused).toBe(left);
    expect(left.state.selection.from).toBe(leftFrom);
    expect([left.getText(), right.getText()]).toEqual(['left one\n\nleft ', ' one\n\nright two']);
    expect(getSpreadSelection()).toBeNull();
    expect(await journalUndo()).toBe(true);
    expect([left.getText(), right.getText()]).toEqual(['left one\n\nleft two', 'right one\n\nright two']);
    expect(journalCanStep('undo')).toBe(false);
  });

  it('formats both ranges as one step and keeps the selection shown', () => {
    middleToMiddle();
    expect(applyToSpreadSelection((chain) => chain.toggleBold())).toBe(true);
    expect(left.getHTML()).toBe('<p>left one</p><p>left <strong>two</strong></p>');
    expect(right.getHTML()).toBe('<p><strong>right</strong> one</p><p>right two</p>');
    expect(getSpreadSelection()).not.toBeNull();
    expect([shown(left), shown(right)]).toEqual(['two', 'right']);
    return journalUndo().then((undone) => {
      expect(undone).toBe(true);
      expect([left.getHTML(), right.getHTML()]).toEqual(['<p>left one</p><p>left two</p>', '<p>right one</p><p>right two</p>']);
      expect(journalCanStep('undo')).toBe(false);
    });
  });

  it.each([
    ['deleting', () => deleteSpreadSelection()],
    ['formatting', () => applyToSpreadSelection((chain) => chain.toggleBold())],
  ])('undoes %s both whole pages in one step, right after typing, and keeps the typing', async (_, change) => {
    // Typed a moment before, so the editor's history would merge the change into the typing.
    right.commands.insertContentAt(lastCaretPosition(right), ' typed');
    setSpreadSelection([
      { editor: left, from: 1, to: lastCaretPosition(left) },
      { editor: right, from: 1, to: lastCaretPosition(right) },
    ]);
    await change();
    expect(await journalUndo()).toBe(true);
    expect([left.getHTML(), right.getHTML()]).toEqual(['<p>left one</p><p>left two</p>', '<p>right one</p><p>right two typed</p>']);
    expect(await journalUndo()).toBe(true);
    expect(right.getHTML()).toBe('<p>right one</p><p>right two</p>');
  });

  it('skips destroyed editors and does nothing without a selection', async () => {
    expect(applyToSpreadSelection((c) => c.toggleBold())).toBe(false);
    expect(await deleteSpreadSelection()).toBeNull();
    expect(spreadSelectionContent()).toBeNull();
    middleToMiddle();
    detachEditor('L', left);
    left.destroy();
    expect(applyToSpreadSelection((c) => c.toggleItalic())).toBe(true);
    expect(right.getHTML()).toBe('<p><em>right</em> one</p><p>right two</p>');
    left = mount('L', '<p>again</p>');
  });
});
