// How text was carried from one page to the next, kept on the blocks
// themselves so a page's HTML says it: `cont` marks a first paragraph that
// continues the previous page's last paragraph, `ovf` a top-level block the
// overflow push carried over. Only the first block may continue; the rule
// below drops `cont` from any other paragraph, outside the undo history.

import { Extension } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';

/** The block types that can carry `ovf`. */
export const OVERFLOW_BLOCK_TYPES = [
  'paragraph',
  'heading',
  'blockquote',
  'codeBlock',
  'horizontalRule',
  'bulletList',
  'orderedList',
  'table',
  'pageImage',
] as const;

function flagAttribute(dataName: string) {
  return {
    default: null,
    keepOnSplit: true,
    parseHTML: (el: HTMLElement) => (el.getAttribute(dataName) ? true : null),
    renderHTML: (attrs: Record<string, unknown>, name: string) => (attrs[name] ? { [dataName]: '1' } : {}),
  };
}

export const continuationRuleKey = new PluginKey('continuationRule');

export const Continuation = Extension.create({
  name: 'continuation',

  addGlobalAttributes() {
    const cont = flagAttribute('data-cont');
    const ovf = flagAttribute('data-ovf');
    return [
      {
        types: ['paragraph'],
        attributes: {
          cont: { ...cont, renderHTML: (attrs: Record<string, unknown>) => cont.renderHTML(attrs, 'cont') },
        },
      },
      {
        types: [...OVERFLOW_BLOCK_TYPES],
        attributes: {
          ovf: { ...ovf, renderHTML: (attrs: Record<string, unknown>) => ovf.renderHTML(attrs, 'ovf') },
        },
      },
    ];
  },

  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: continuationRuleKey,
        appendTransaction(transactions, _old, state) {
          if (!transactions.some((tr) => tr.docChanged)) return null;
          const tr = state.tr;
          state.doc.forEach((node, offset, index) => {
            if (index > 0 && node.type.name === 'paragraph' && node.attrs.cont) {
              tr.setNodeMarkup(offset, undefined, { ...node.attrs, cont: null });
            }
          });
          if (!tr.docChanged) return null;
          return tr.setMeta('addToHistory', false);
        },
      }),
    ];
  },
});
