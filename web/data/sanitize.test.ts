// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { sanitizeHtml } from './sanitize';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

function parse(html: string): DocumentFragment {
  const t = document.createElement('template');
  t.innerHTML = html;
  return t.content;
}

describe('the page HTML profile', () => {
  it('keeps the editor vocabulary', () => {
    const html =
      '<p data-cont="1">a</p><h2 data-ovf="1">b</h2>' +
      '<p><mark data-highlight="#a8f0a0" style="background-color: #a8f0a0">c</mark>' +
      '<span style="font-size: 24px; font-family: Caveat">d</span><a href="https://x.test/" target="_blank" rel="noopener">e</a></p>' +
      `<figure data-ovf="1" data-pageimage="1" class="pn-figure" style="height:192px"><img src="${PNG}" width="240" height="180" alt="Picture" draggable="false"></figure>` +
      '<table><colgroup><col></colgroup><tbody><tr><th colspan="1">h</th><td rowspan="1">t</td></tr></tbody></table>' +
      '<ul><li><p>u</p></li></ul><ol start="3"><li><p>o</p></li></ol><blockquote><p>q</p></blockquote><pre><code>c</code></pre><hr>';
    const out = parse(sanitizeHtml(html));
    expect(out.querySelector('p')!.getAttribute('data-cont')).toBe('1');
    expect(out.querySelector('h2')!.getAttribute('data-ovf')).toBe('1');
    const mark = out.querySelector('mark')!;
    expect([mark.getAttribute('data-highlight'), mark.style.backgroundColor !== '']).toEqual(['#a8f0a0', true]);
    expect(out.querySelector('span')!.style.fontSize).toBe('24px');
    expect(out.querySelector('a')!.getAttribute('href')).toBe('https://x.test/');
    const figure = out.querySelector('figure')!;
    expect([figure.getAttribute('data-pageimage'), figure.getAttribute('data-ovf'), figure.className]).toEqual(['1', '1', 'pn-figure']);
    expect(figure.querySelector('img')!.getAttribute('src')).toBe(PNG);
    expect(out.querySelector('th')!.getAttribute('colspan')).toBe('1');
    expect(out.querySelector('ol')!.getAttribute('start')).toBe('3');
    for (const tag of ['table', 'ul', 'blockquote', 'pre', 'code', 'hr']) expect(out.querySelector(tag)).not.toBeNull();
  });

  it.each([
    ['<p>a<script>alert(1)</script></p>', 'script'],
    ['<style>p{color:red}</style><p>a</p>', 'style'],
    ['<form action="https://x"><input name="q"><button>go</button></form><p>a</p>', 'form, input, button'],
    ['<iframe src="https://x"></iframe><p>a</p>', 'iframe'],
    ['<svg><script>alert(1)</script></svg><p>a</p>', 'svg'],
  ])('drops %s', (html, selector) => {
    const out = parse(sanitizeHtml(html));
    expect(out.querySelector(selector)).toBeNull();
    expect(out.textContent).toContain('a');
  });

  it('drops event handlers and addresses that are not links or pictures', () => {
    const html =
      '<p onclick="x()">a<img src="x" onerror="alert(1)"><a href="javascript:alert(1)">j</a><a href="file:///etc/passwd">f</a></p>' +
      '<img src="https://tracker.test/p.png"><img src="data:text/html;base64,PGI+"><img src="blob:http://x/1">' +
      '<a href="mailto:a@b.c">m</a><a href="tel:123">t</a><a href="ftp://x/">f</a><a href="other">r</a><a href="HTTPS://x/">h</a>' +
      '<a href="https://x/" src="https://tracker.test/p.png">s</a><img href="data:text/html;base64,PGI+"><span href="https://x/">h</span>';
    const out = parse(sanitizeHtml(html));
    for (const el of out.querySelectorAll('*')) {
      for (const attr of el.getAttributeNames()) expect(attr.startsWith('on')).toBe(false);
    }
    expect([...out.querySelectorAll('img')].map((i) => i.getAttribute('src'))).toEqual([null, null, null, 'blob:http://x/1', null]);
    expect([...out.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual([
      null,
      null,
      'mailto:a@b.c',
      'tel:123',
      // The shell opens no ftp: address, so a restored one is not a link.
      null,
      null,
      'HTTPS://x/',
      'https://x/',
    ]);
    // A link keeps no address to load from, which no picture would either.
    expect(out.querySelector('a[src]')).toBeNull();
    expect(out.querySelector(':not(a)[href]')).toBeNull();
  });

  it('gives "" for no HTML', () => {
    expect(sanitizeHtml('')).toBe('');
  });
});

describe('style attributes', () => {
  it.each([
    ['position: fixed; inset: 0; z-index: 9999; background: white', null],
    ['background-image: url(https://evil.test/x.png)', null],
    ['color: red; background: url(https://evil.test/x)', 'color: red'],
    ['font-family: x; width: expression(alert(1))', 'font-family: x'],
    ['color: #a63a2b; position: absolute; top: 0', 'color: #a63a2b'],
    ['content: "\\41"; color: \\72 ed', null],
    ['background-color: image-set("https://evil.test/a.png" 1x)', null],
    ["font-family: 'a;position:fixed'", null],
    ['font-family: "x"; color: red /* ; position: fixed */', 'font-family: "x"'],
    ['color: red !important', null],
    ['font-size: 9999px; opacity: 0', 'font-size: 9999px'],
  ])('%j keeps %j', (style, kept) => {
    const out = parse(sanitizeHtml(`<p><span style='${style}'>x</span></p>`));
    expect(out.querySelector('span')!.getAttribute('style')).toBe(kept);
  });

  it('drops a full-window overlay with a fake sign-in link', () => {
    const html =
      '<div style="position:fixed;inset:0;z-index:2147483647;background:#fff"><a href="https://evil.test/login">Sign in again</a></div><p>text</p>';
    const out = parse(sanitizeHtml(html));
    expect(out.querySelector('div')!.hasAttribute('style')).toBe(false);
  });
});
