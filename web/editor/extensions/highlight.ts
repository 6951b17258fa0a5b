// The highlighter mark. Colours are kept as #rrggbb; anything else, read or
// written, becomes the first highlighter colour. The mark is not inclusive,
// so text typed at its end is not highlighted.

import { Mark, mergeAttributes } from '@tiptap/core';
import { HIGHLIGHT_COLORS, isHexColor } from '../../data/records';

/** The highlighter's default colour, "#fff176". */
export const DEFAULT_HIGHLIGHT = HIGHLIGHT_COLORS[0].value;

/** The colour when it is of the #rrggbb form, else the default highlight. */
export function highlightColorOrDefault(color: unknown): string {
  return isHexColor(color) ? color : DEFAULT_HIGHLIGHT;
}

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    highlight: {
      /** Highlights the selection in `color` (an invalid colour gives "#fff176"). */
      setHighlight: (color: string) => ReturnType;
      /** Removes the highlight from the selection. */
      unsetHighlight: () => ReturnType;
    };
  }
}

export const Highlight = Mark.create({
  name: 'highlight',
  inclusive: false,

  addAttributes() {
    return {
      color: {
        default: DEFAULT_HIGHLIGHT,
        parseHTML: (el: HTMLElement) => highlightColorOrDefault(el.getAttribute('data-highlight')),
        renderHTML: (attrs: { color?: unknown }) => {
          const color = highlightColorOrDefault(attrs.color);
          return { 'data-highlight': color, style: `background-color: ${color}` };
        },
      },
    };
  },

  parseHTML() {
    return [{ tag: 'mark' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['mark', mergeAttributes(HTMLAttributes), 0];
  },

  addCommands() {
    return {
      setHighlight:
        (color: string) =>
        ({ commands }) =>
          commands.setMark(this.name, { color: highlightColorOrDefault(color) }),
      unsetHighlight:
        () =>
        ({ commands }) =>
          commands.unsetMark(this.name),
    };
  },
});
