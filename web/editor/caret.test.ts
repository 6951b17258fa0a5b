// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { Editor } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { PageImage } from './extensions/page-image';
import { insertTypedText, placeCaret, settleEndOfPage } from './caret';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const editors: Editor[] = [];
function editor(content: string, trailing = true): Editor {
  const e = new Editor({
    extensions: [StarterKit.configure({ trailingNode: trailing ? undefined : false }), PageImage],
    content,
  });
  editors.push(e);
  return e;
}
afterEach(() => {
  while (editors.length) editors.pop()!.destroy();
});

describe('insertTypedText', () => {
  it.each([
    ['a\nb', '<p>xa</p><p>by</p>'],
    ['\n\n', '<p>x</p><p></p><p>y</p>'],
    ['ab\n', '<p>xab</p><p>y</p>'],
    ['<b>&amp;', '<p>x&lt;b&gt;&amp;amp;y</p>'],
  ])('types %j as keys would', (text, html) => {
    const e = editor('<p>xy</p>');
    e.commands.setTextSelection(2);
    insertTypedText(e, text);
    expect(e.getHTML()).toBe(html);
  });
});

describe('placeCaret', () => {
  it.each([
    [-5, 1],
    [3, 3],
    // 4, the content size, lies after the paragraph; the text selection lands at its end.
    [999, 3],
  ])('clamps %s to %s', (pos, at) => {
    const e = editor('<p>ab</p>');
    placeCaret(e, pos);
    expect(e.state.selection.from).toBe(at);
  });
});

describe('settleEndOfPage', () => {
  it('puts the caret in the empty line after a picture and does not press Backspace', () => {
    const e = editor(`<p>text</p><figure data-pageimage="1"><img src="${PNG}"></figure><p></p>`);
    settleEndOfPage(e, 32, true);
    expect(e.state.doc.childCount).toBe(3);
    expect(e.state.selection.$from.parent.type.name).toBe('paragraph');
    expect(e.state.selection.from).toBe(e.state.doc.content.size - 1);
  });

  it('presses Backspace once at the end of a text page when asked', () => {
    const e = editor('<p>one</p><p></p>');
    settleEndOfPage(e, 32, true);
    expect(e.getHTML()).toBe('<p>one</p>');
    const f = editor('<p>one</p><p></p>');
    settleEndOfPage(f, 32, false);
    expect(f.getHTML()).toBe('<p>one</p><p></p>');
  });

  it("deletes the last character of a text page, as the user's Backspace does", () => {
    const e = editor('<p>one</p><p>two</p>');
    settleEndOfPage(e, 32, true);
    expect(e.getHTML()).toBe('<p>one</p><p>tw</p>');
    const g = editor('<p>smile 😀</p>');
    settleEndOfPage(g, 32, true);
    expect(g.getHTML()).toBe('<p>smile </p>');
  });

  it('does nothing for a destroyed editor', () => {
    const e = editor('<p>one</p>');
    e.destroy();
    expect(() => settleEndOfPage(e, 32, true)).not.toThrow();
  });
});
