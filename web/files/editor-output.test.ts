// @vitest-environment jsdom
// The restore and the file fingerprint pass page text through the shared
// sanitiser profile; what the page editor writes must come out unchanged, or
// a notebook would stop matching its own backup.
import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { sanitizeHtml } from '../data/sanitize';
import { pageExtensions } from '../editor/page-extensions';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const editors: Editor[] = [];
afterEach(() => {
  while (editors.length) editors.pop()!.destroy();
});

function editorHtml(content: string): string {
  const e = new Editor({ extensions: pageExtensions({ unit: () => 32, onFix: null }), content });
  editors.push(e);
  return e.getHTML();
}

describe('page editor output', () => {
  it.each([
    [
      'headings and alignment',
      '<h1 style="text-align: center">One</h1><h2>Two</h2><h3 style="text-align: right">Three</h3><p style="text-align: justify">j</p>',
    ],
    ['marks', '<p><strong>b</strong><em>i</em><u>u</u><s>s</s><code>c</code>a<br>b</p>'],
    ['links', '<p><a href="https://example.org/a?b=c&amp;d">web</a> <a href="mailto:a@example.org">mail</a></p>'],
    ['text style', '<p><span style="font-family: Caveat; font-size: 20px; color: #ff0000">styled</span></p>'],
    ['highlight', '<p><mark data-highlight="#a8f0a0">green</mark></p>'],
    [
      'lists, quotes, code and rules',
      '<ul><li><p>a</p></li></ul><ol start="3"><li><p>b</p></li></ol><blockquote><p>q</p></blockquote><pre><code class="language-js">x &lt; y</code></pre><hr>',
    ],
    [
      'tables',
      '<table><tbody><tr><th colspan="2"><p>h</p></th></tr><tr><td colwidth="120"><p>a</p></td><td><p>b</p></td></tr></tbody></table>',
    ],
    ['continuation marks', '<p data-cont="1" data-ovf="1">flowing</p>'],
    ['pictures in the text', `<figure data-pageimage="1"><img src="${PNG}" width="200" height="100"></figure>`],
  ])('keeps %s unchanged through the sanitiser', (_name, content) => {
    const html = editorHtml(content);
    expect(html.length).toBeGreaterThan(0);
    expect(sanitizeHtml(html)).toBe(html);
  });
});
