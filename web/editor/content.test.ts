// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { Editor } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { Continuation } from './extensions/continuation';
import { Highlight } from './extensions/highlight';
import { PageImage } from './extensions/page-image';
import { docToHtml, htmlToDoc, roundUpToLineGrid, wordBreakPositions } from './content';
import { dataUrlToBlob } from './picture-data';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const editors: Editor[] = [];

function editor(content = '<p></p>', unit = 32): Editor {
  const e = new Editor({
    extensions: [StarterKit, Highlight, Continuation, PageImage.configure({ unit: () => unit })],
    content,
  });
  editors.push(e);
  return e;
}

function firstElement(html: string): HTMLElement {
  const t = document.createElement('template');
  t.innerHTML = html;
  return t.content.firstElementChild as HTMLElement;
}

/** Colour, background and text of every mark in `html`. */
function marks(html: string): string[][] {
  const t = document.createElement('template');
  t.innerHTML = html;
  const hex = (rgb: string) => '#' + (rgb.match(/\d+/g) ?? []).map((n) => Number(n).toString(16).padStart(2, '0')).join('');
  return [...t.content.querySelectorAll('mark')].map((m) => [
    m.getAttribute('data-highlight') ?? '',
    m.style.backgroundColor.startsWith('rgb') ? hex(m.style.backgroundColor) : m.style.backgroundColor,
    m.textContent ?? '',
  ]);
}

function bytesOf(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

afterEach(() => {
  while (editors.length) editors.pop()!.destroy();
});

describe('htmlToDoc and docToHtml', () => {
  it('give the editor’s own HTML for the editor vocabulary', () => {
    const html =
      '<p data-cont="1">go on</p><h2 data-ovf="1">Head</h2>' +
      '<p><mark data-highlight="#a8f0a0">hi</mark> there</p>' +
      `<figure data-pageimage="1" class="pn-figure"><img src="${PNG}" width="100" height="50"></figure>`;
    const e = editor(html);
    const doc = htmlToDoc(e.schema, html);
    expect(doc.eq(e.state.doc)).toBe(true);
    expect(docToHtml(e.schema, doc)).toBe(e.getHTML());
  });

  it('parses without running anything in the live document', () => {
    const e = editor();
    (window as unknown as { hit?: number }).hit = 0;
    htmlToDoc(e.schema, '<p>x<img src="x:" onerror="window.hit=1"></p>');
    expect((window as unknown as { hit?: number }).hit).toBe(0);
  });
});

describe('pageImage', () => {
  it.each([
    [`<img src="${PNG}" width="100" height="50">`, { src: PNG, width: 100, height: 50 }],
    ['<img src="DATA:IMAGE/JPEG;base64,AAAA">', { src: 'DATA:IMAGE/JPEG;base64,AAAA', width: 240, height: 180 }],
    ['<img src="data:image/webp;base64,AA" width="0" height="x">', { src: 'data:image/webp;base64,AA', width: 240, height: 180 }],
    ['<img src="data:image/gif;base64,AA" width="12.5">', { src: 'data:image/gif;base64,AA', width: 12.5, height: 180 }],
    ['<img src="https://example.com/a.png">', null],
    ['<img src="data:image/svg+xml;base64,PHN2Zz4=">', null],
    ['<img src="data:image/pngx;base64,AA">', null],
    ['', null],
  ])('reads %s as %j', (inner, attrs) => {
    const e = editor(`<figure data-pageimage="1">${inner}</figure>`);
    const pictures: Record<string, unknown>[] = [];
    e.state.doc.descendants((n) => {
      if (n.type.name === 'pageImage') pictures.push(n.attrs);
    });
    if (attrs === null) {
      expect(pictures).toEqual([]);
      expect(e.getHTML()).not.toContain('<img');
    } else {
      expect(pictures).toEqual([{ ...attrs, ovf: null }]);
    }
  });

  it.each([
    [180, 32, 192],
    [10, 32, 32],
    [192, 32, 192],
    [100, 40, 120],
  ])('a picture %s high on a unit of %s has a figure %s high', (height, unit, grid) => {
    const e = editor(`<figure data-pageimage="1"><img src="${PNG}" width="120.4" height="${height}"></figure>`, unit);
    const figure = firstElement(e.getHTML());
    expect([figure.tagName, figure.getAttribute('data-pageimage'), figure.className, figure.style.height]).toEqual([
      'FIGURE',
      '1',
      'pn-figure',
      `${grid}px`,
    ]);
    const img = figure.querySelector('img')!;
    expect(['src', 'width', 'height', 'alt', 'draggable'].map((a) => img.getAttribute(a))).toEqual([
      PNG,
      '120',
      String(height),
      'Picture',
      'false',
    ]);
    expect([img.style.width, img.style.height]).toEqual(['120px', `${height}px`]);
  });

  it('writes data-ovf when the block was carried over', () => {
    const e = editor(`<figure data-pageimage="1" data-ovf="1"><img src="${PNG}"></figure>`);
    expect(e.getHTML()).toMatch(
      /^<figure data-ovf="1" src="data:image\/png;base64,iVBORw0KGgo=" width="240" height="180" data-pageimage="1"/,
    );
  });
});

describe('continuation', () => {
  it('only the first block keeps cont; an insertion before it drops it outside the undo history', () => {
    const e = editor('<p data-cont="1">carried</p><p>next</p>');
    e.commands.insertContentAt(0, '<p data-cont="1">new first</p>');
    const conts = [] as unknown[];
    e.state.doc.forEach((n) => conts.push(n.attrs.cont));
    expect(conts).toEqual([true, null, null]);
    expect(e.getHTML()).toBe('<p data-cont="1">new first</p><p>carried</p><p>next</p>');
    e.commands.undo();
    expect(e.getHTML()).toBe('<p>carried</p><p>next</p>');
  });

  it('a split paragraph with ovf gives two that both carry it', () => {
    const e = editor('<p data-ovf="1">abcd</p>');
    e.commands.setTextSelection(3);
    e.commands.splitBlock();
    expect(e.getHTML()).toBe('<p data-ovf="1">ab</p><p data-ovf="1">cd</p>');
  });

  it('reads ovf on every top-level block type it knows', () => {
    const html =
      '<blockquote data-ovf="1"><p>q</p></blockquote><pre data-ovf="1"><code>c</code></pre><hr data-ovf="1">' +
      '<ul data-ovf="1"><li><p>u</p></li></ul><ol data-ovf="1"><li><p>o</p></li></ol><h1 data-ovf="1">h</h1>';
    const e = editor(html);
    const flags = [] as unknown[];
    e.state.doc.forEach((n) => flags.push([n.type.name, n.attrs.ovf]));
    expect(flags).toEqual([
      ['blockquote', true],
      ['codeBlock', true],
      ['horizontalRule', true],
      ['bulletList', true],
      ['orderedList', true],
      ['heading', true],
    ]);
  });
});

describe('highlight', () => {
  it.each([
    ['<mark data-highlight="#a8f0a0">x</mark>', '#a8f0a0'],
    ['<mark data-highlight="red">x</mark>', '#fff176'],
    ['<mark>x</mark>', '#fff176'],
  ])('reads %s in %s and writes the same colour as background', (inner, color) => {
    const e = editor(`<p>${inner}</p>`);
    expect(marks(e.getHTML())).toEqual([[color, color, 'x']]);
  });

  it('sets a valid or the default colour, removes it, and does not extend at its end', () => {
    const e = editor('<p>abc</p>');
    e.chain().setTextSelection({ from: 1, to: 3 }).setHighlight('#a5d8ff').run();
    expect(marks(e.getHTML())).toEqual([['#a5d8ff', '#a5d8ff', 'ab']]);
    e.chain().setTextSelection({ from: 1, to: 3 }).setHighlight('blue').run();
    expect(marks(e.getHTML())).toEqual([['#fff176', '#fff176', 'ab']]);
    e.chain().setTextSelection(3).insertContent('Z').run();
    expect(marks(e.getHTML())).toEqual([['#fff176', '#fff176', 'ab']]);
    expect(e.getText()).toBe('abZc');
    e.chain().selectAll().unsetHighlight().run();
    expect(e.getHTML()).toBe('<p>abZc</p>');
  });
});

describe('wordBreakPositions', () => {
  it('after each word with its spaces, and after inline atoms', () => {
    const e = editor('<p>ab cd</p>');
    expect(wordBreakPositions(e.state.doc.child(0), 0)).toEqual([4, 6]);
    const { schema } = e;
    const para = schema.nodes.paragraph.create(null, [schema.text('  one two'), schema.nodes.hardBreak.create(), schema.text('three ')]);
    // Leading blanks are no break of their own: "  one " ends at 1 + 6, "two" at 1 + 9,
    // the break at 10 + 1, "three " at 11 + 6.
    expect(wordBreakPositions(para, 0)).toEqual([7, 10, 11, 17]);
    expect(wordBreakPositions(e.state.doc.child(0).content, 10)).toEqual([14, 16]);
  });
});

describe('roundUpToLineGrid', () => {
  it.each([
    [0, 32, 32],
    [32, 32, 32],
    [33, 32, 64],
    [54.4, 27.2, 54.4],
  ])('%s on %s gives %s', (h, u, out) => expect(roundUpToLineGrid(h, u)).toBeCloseTo(out, 9));
});

describe('dataUrlToBlob', () => {
  it.each([
    ['data:image/png;base64,AAEC\n/w==', 'image/png', [0, 1, 2, 255]],
    ['data:text/plain,a%20b%C3%A9', 'text/plain', [97, 32, 98, 0xc3, 0xa9]],
    ['data:text/plain,é', 'text/plain', [0xc3, 0xa9]],
    ['data:application/octet-stream,', 'application/octet-stream', []],
  ])('%s', async (url, type, bytes) => {
    const blob = dataUrlToBlob(url);
    expect(blob.type).toBe(type);
    expect([...(await bytesOf(blob))]).toEqual(bytes);
  });

  it.each([
    'data:,abc',
    'data:text/plain;charset=utf-8,x',
    'data:;base64,AA',
    'https://x/y.png',
    'image/png;base64,AA',
    'data:image/png;base64',
  ])('refuses %s with "Not a data URL"', (url) => expect(() => dataUrlToBlob(url)).toThrow('Not a data URL'));
});
