// The typing style carried into empty lines: the font, size and colour of
// the last non-empty line the caret stood in, on any page, applied when an
// empty line takes the focus.

import type { Editor } from '@tiptap/core';
import type { TypingStyle } from '../shell/AppContext';

function caretInEmptyBlock(editor: Editor): boolean | null {
  const { selection } = editor.state;
  if (!selection.empty) return null;
  return selection.$from.parent.content.size === 0;
}

function present(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** Remembers the text style at a caret inside a block with content; a range or an empty line changes nothing. */
export function rememberTypingStyle(editor: Editor, style: { current: TypingStyle }): void {
  if (editor.isDestroyed || caretInEmptyBlock(editor) !== false) return;
  const attrs = editor.getAttributes('textStyle');
  style.current = {
    fontSize: present(attrs.fontSize),
    fontFamily: present(attrs.fontFamily),
    color: present(attrs.color),
  };
}

/** With the caret in an empty line, the remembered style applies to the next typed text. */
export function applyTypingStyle(editor: Editor, style: TypingStyle): void {
  if (editor.isDestroyed || caretInEmptyBlock(editor) !== true) return;
  if (!style.fontSize && !style.fontFamily && !style.color) return;
  let chain = editor.chain();
  if (style.fontSize) chain = chain.setFontSize(style.fontSize);
  if (style.fontFamily) chain = chain.setFontFamily(style.fontFamily);
  if (style.color) chain = chain.setColor(style.color);
  chain.run();
}
