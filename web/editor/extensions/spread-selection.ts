// The two-page selection: one selection for the whole interface that runs
// across the page editors of a spread. Each member editor shows its range as
// a decoration held in its own plug-in state; copying, deleting and
// formatting the selection is one undo group across both pages. Any other
// change of a member document drops the selection, deferred to a microtask
// so it never runs inside another editor's transaction.

import { Extension, type ChainedCommands, type Editor } from '@tiptap/core';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { DOMSerializer } from '@tiptap/pm/model';
import { withUndoGroup } from '../journal';

/** One range of the two-page selection, in one page editor's positions. */
export interface SpreadRange {
  editor: Editor;
  from: number;
  to: number;
}

type DecoRange = { from: number; to: number } | null;

export const spreadSelectionKey = new PluginKey<DecoRange>('spreadSel');

let current: SpreadRange[] | null = null;
let applying = false;

function isLive(editor: Editor): boolean {
  return !editor.isDestroyed;
}

function isNonEmpty(range: SpreadRange): boolean {
  return range.to > range.from;
}

function decorate(editor: Editor, range: DecoRange): void {
  if (!isLive(editor)) return;
  const tr = editor.state.tr.setMeta(spreadSelectionKey, range).setMeta('addToHistory', false).setMeta('preventUpdate', true);
  editor.view.dispatch(tr);
}

function decoRangeOf(range: SpreadRange): DecoRange {
  return isNonEmpty(range) ? { from: range.from, to: range.to } : null;
}

/**
 * Makes `list` the current selection when one of its ranges is non-empty
 * (empty ones are stored too and skipped everywhere), else clears it;
 * updates the decorations of every editor involved.
 */
export function setSpreadSelection(list: SpreadRange[] | null): void {
  const next = list && list.some(isNonEmpty) ? list : null;
  const previous = current;
  current = next;
  const editors = new Set((next ?? []).map((r) => r.editor));
  for (const r of previous ?? []) if (!editors.has(r.editor)) decorate(r.editor, null);
  for (const r of next ?? []) decorate(r.editor, decoRangeOf(r));
}

/** The list last stored by `setSpreadSelection`, or null. */
export function getSpreadSelection(): SpreadRange[] | null {
  return current;
}

/** The last position inside the last block: max(1, content size − 1). */
export function lastCaretPosition(editor: Editor): number {
  return Math.max(1, editor.state.doc.content.size - 1);
}

/** HTML and plain text of the selection for the clipboard, or null when there is none. */
export function spreadSelectionContent(): { html: string; text: string } | null {
  if (!current) return null;
  let html = '';
  const texts: string[] = [];
  for (const range of current) {
    if (!isNonEmpty(range) || !isLive(range.editor)) continue;
    const { state } = range.editor;
    const slice = state.doc.slice(range.from, range.to);
    const inert = document.implementation.createHTMLDocument('');
    const div = inert.createElement('div');
    div.appendChild(DOMSerializer.fromSchema(state.schema).serializeFragment(slice.content, { document: inert }));
    html += div.innerHTML;
    texts.push(state.doc.textBetween(range.from, range.to, '\n'));
  }
  return { html, text: texts.join('\n') };
}

/**
 * Deletes every range in one undo group; yields the editor that now has the
 * caret (at the start of the first non-empty range), or null.
 */
export async function deleteSpreadSelection(): Promise<Editor | null> {
  const list = current;
  if (!list) return null;
  setSpreadSelection(null);
  await withUndoGroup(() => {
    for (const range of list) {
      if (!isNonEmpty(range) || !isLive(range.editor)) continue;
      const { state } = range.editor;
      range.editor.view.dispatch(state.tr.delete(range.from, range.to));
    }
  });
  const first = list.find(isNonEmpty) ?? list[0];
  if (!first || !isLive(first.editor)) return null;
  const editor = first.editor;
  editor.commands.setTextSelection(Math.min(first.from, lastCaretPosition(editor)));
  editor.view.focus();
  return editor;
}

/**
 * Runs the commands `fn` adds on every range, each chain first selecting its
 * range, in one undo group. True when at least one chain ran; false without
 * a selection. The selection and its decorations stay.
 */
export function applyToSpreadSelection(fn: (chain: ChainedCommands) => ChainedCommands): boolean {
  const list = current;
  if (!list) return false;
  let ran = false;
  let failure: { error: unknown } | null = null;
  applying = true;
  // The group's function is synchronous, so every entry is recorded before
  // withUndoGroup returns its promise; a failure is passed on here, not
  // left in that promise.
  void withUndoGroup(() => {
    try {
      for (const range of list) {
        if (!isNonEmpty(range) || !isLive(range.editor)) continue;
        const chain = range.editor.chain().setTextSelection({ from: range.from, to: range.to });
        if (fn(chain).run()) ran = true;
      }
    } catch (error) {
      failure = { error };
    }
  });
  applying = false;
  for (const range of list) decorate(range.editor, decoRangeOf(range));
  if (failure) throw (failure as { error: unknown }).error;
  return ran;
}

function isMember(editor: Editor): boolean {
  return !!current && current.some((r) => r.editor === editor);
}

export const SpreadSelection = Extension.create({
  name: 'spreadSelection',

  addProseMirrorPlugins() {
    return [
      new Plugin<DecoRange>({
        key: spreadSelectionKey,
        state: {
          init: () => null,
          apply(tr: Transaction, value: DecoRange): DecoRange {
            const meta = tr.getMeta(spreadSelectionKey) as DecoRange | undefined;
            if (meta !== undefined) return meta;
            return tr.docChanged ? null : value;
          },
        },
        props: {
          decorations(state) {
            const range = spreadSelectionKey.getState(state);
            if (!range) return null;
            const to = Math.min(range.to, state.doc.content.size);
            if (to <= range.from) return null;
            return DecorationSet.create(state.doc, [Decoration.inline(range.from, to, { class: 'spread-sel' })]);
          },
        },
      }),
    ];
  },

  onUpdate() {
    if (applying || !isMember(this.editor)) return;
    const list = current;
    queueMicrotask(() => {
      if (current === list && !applying) setSpreadSelection(null);
    });
  },
});
