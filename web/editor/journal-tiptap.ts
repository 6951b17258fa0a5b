/**
 * The journal's editor port over TipTap editors and ProseMirror's history.
 *
 * Saving a history works on immutable copies of the editor's state, so the
 * unmounting editor is never changed. Replaying one rebuilds it as
 * whole-document replacements, each its own history step, and marks every
 * transaction `preventUpdate` so the page editor neither saves nor counts
 * them as new text steps.
 *
 * A remounted editor shows its page as read back from the stored HTML,
 * which keeps less than the document it was written from (a blank at the
 * end of a paragraph, for one). Saved documents are compared and replayed
 * as read back the same way, so such a page keeps its steps.
 */
import type { Editor } from '@tiptap/core';
import type { Node as PMNode, Schema } from '@tiptap/pm/model';
import { closeHistory, redo, redoDepth, undo, undoDepth } from '@tiptap/pm/history';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { docToHtml, htmlToDoc } from './content';
import type { JournalEditorPort } from './journal-core';
import type { SavedHistory, StepDirection } from './journal-types';
import { NO_PULL_META } from './text-flow';

/** The document as the editor reads it back from the HTML it writes of it. */
function asStored(schema: Schema, doc: PMNode): PMNode {
  return htmlToDoc(schema, docToHtml(schema, doc));
}

/** Walks `count` history steps from `state` on copies; the documents reached, nearest first. */
function walk(state: EditorState, direction: StepDirection, count: number): unknown[] {
  const command = direction === 'undo' ? undo : redo;
  const docs: unknown[] = [];
  let current = state;
  for (let i = 0; i < count; i++) {
    let next: EditorState | null = null;
    const ran = command(current, (tr: Transaction) => {
      next = current.apply(tr);
    });
    if (!ran || !next) break;
    current = next;
    docs.push(current.doc.toJSON());
  }
  return docs;
}

export const tiptapEditorPort: JournalEditorPort<Editor> = {
  undoDepth: (editor) => undoDepth(editor.state),
  redoDepth: (editor) => redoDepth(editor.state),

  closeStep(editor) {
    if (editor.isDestroyed) return;
    editor.view.dispatch(closeHistory(editor.state.tr));
  },

  step(editor, direction) {
    if (editor.isDestroyed) return;
    const view = editor.view;
    (direction === 'undo' ? undo : redo)(view.state, view.dispatch);
  },

  capture(editor, max): SavedHistory | null {
    const state = editor.state;
    const u = undoDepth(state);
    const r = redoDepth(state);
    if (u + r === 0) return null;
    try {
      const back = walk(state, 'undo', Math.min(u, max)).reverse();
      const forward = walk(state, 'redo', Math.min(r, max));
      return { docs: [...back, state.doc.toJSON(), ...forward], cur: back.length };
    } catch {
      return null;
    }
  },

  replay(editor, saved) {
    const { cur } = saved;
    if (saved.docs.length < 2 || cur < 0 || cur >= saved.docs.length) return false;
    const schema = editor.schema;
    try {
      const docs = saved.docs.map((json) => asStored(schema, schema.nodeFromJSON(json)));
      if (!asStored(schema, editor.state.doc).eq(docs[cur])) return false;
      const view = editor.view;
      const put = (node: PMNode, inHistory: boolean) => {
        const tr = view.state.tr;
        if (inHistory) closeHistory(tr);
        else tr.setMeta('addToHistory', false);
        tr.replaceWith(0, tr.doc.content.size, node.content).setMeta('preventUpdate', true);
        view.dispatch(tr);
      };
      put(docs[0], false);
      for (let i = 1; i < docs.length; i++) put(docs[i], true);
      for (let i = docs.length - 1; i > cur; i--) {
        undo(view.state, (tr: Transaction) => view.dispatch(tr.setMeta('preventUpdate', true)));
      }
      return editor.state.doc.eq(docs[cur]);
    } catch {
      return false;
    }
  },

  showsSaved(editor, saved, html) {
    const schema = editor.schema;
    const shown = saved.docs[saved.cur];
    if (shown === undefined) return false;
    try {
      return asStored(schema, schema.nodeFromJSON(shown)).eq(asStored(schema, htmlToDoc(schema, html)));
    } catch {
      return false;
    }
  },

  sameText(editor, a, b) {
    return htmlToDoc(editor.schema, a).eq(htmlToDoc(editor.schema, b));
  },

  replaceTextIf(editor, expected, html) {
    if (editor.isDestroyed) return false;
    const schema = editor.schema;
    const doc = editor.state.doc;
    if (!asStored(schema, doc).eq(htmlToDoc(schema, expected))) return false;
    const target = htmlToDoc(schema, html);
    // Only the range that differs is replaced, so the editor's own steps outside it keep their places.
    const start = doc.content.findDiffStart(target.content);
    if (start === null) return true;
    let { a: endA, b: endB } = doc.content.findDiffEnd(target.content)!;
    const overlap = start - Math.min(endA, endB);
    if (overlap > 0) {
      endA += overlap;
      endB += overlap;
    }
    // Outside the history: the journal's own entry steps it. The page shows what it held
    // before, which fitted, so the shrinking starts no pull.
    const tr = editor.state.tr.replace(start, endA, target.slice(start, endB));
    editor.view.dispatch(tr.setMeta('addToHistory', false).setMeta(NO_PULL_META, true));
    return true;
  },

  routeHistoryInput(editor, onStep) {
    if (editor.isDestroyed) return () => undefined;
    // The history plugin answers `beforeinput` "historyUndo"/"historyRedo"
    // (the engine's own Edit menu and context menu) by stepping the editor
    // alone. This plugin sits in front of it and hands the step to the
    // journal instead, so the notebook's order stays whole.
    const key = new PluginKey('journalHistoryInput');
    const plugin = new Plugin({
      key,
      props: {
        handleDOMEvents: {
          beforeinput(_view, event) {
            const type = (event as InputEvent).inputType;
            if (type !== 'historyUndo' && type !== 'historyRedo') return false;
            event.preventDefault();
            onStep(type === 'historyUndo' ? 'undo' : 'redo');
            return true;
          },
        },
      },
    });
    editor.registerPlugin(plugin, (p, plugins) => [p, ...plugins]);
    return () => {
      if (!editor.isDestroyed) editor.unregisterPlugin(key);
    };
  },
};
