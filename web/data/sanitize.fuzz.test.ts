// @vitest-environment jsdom
// Hostile HTML against the sanitiser: whatever fragments a file carries,
// the output holds no script, style element, event handler, remote
// picture, dangerous style or link outside the shell's open scope, also
// when it is read back and sanitised again (as a stored page is on show).
// The output is not always byte-stable under a second pass: the parser
// may move blocks out of inline elements, which changes no hazard.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { sanitizeHtml } from './sanitize';
import { fuzzRuns, fuzzTimeout } from './test-support/fuzz-runs';
import { htmlHazards } from './test-support/html-hazards';

// prettier-ignore
const TAGS = ['p', 'span', 'a', 'img', 'figure', 'mark', 'table', 'td', 'li', 'div', 'script', 'style', 'svg', 'math',
  'iframe', 'object', 'embed', 'form', 'input', 'template', 'noscript', 'title', 'textarea', 'select', 'option',
  'link', 'meta', 'base', 'video', 'audio', 'source', 'image', 'use', 'foreignObject', 'xmp', 'plaintext'];
// prettier-ignore
const ADDRESSES = ['javascript:alert(1)', 'JaVaScRiPt:alert(1)', 'java\tscript:alert(1)', ' javascript:x', '&#106;avascript:x',
  'vbscript:x', 'data:text/html;base64,PHNjcmlwdD4=', 'data:image/svg+xml,<svg onload=alert(1)>', 'data:image/png;base64,iVBORw0KGgo=',
  'blob:http://x/1', 'https://tracker.test/p.png', 'http://x.test/', 'HTTPS://X.TEST/', 'ftp://files.test/', 'file:///etc/passwd',
  'mailto:a@b.c', 'tel:+1', '//evil.test/x', 'x', '', 'quillet://open/abc', 'app://localhost/', 'ipc://localhost/read_diary'];
// prettier-ignore
const STYLES = ['position: fixed; inset: 0', 'background: url(https://evil.test/x)', 'background-image:url("javascript:x")',
  'color: red', 'font-family: Caveat', 'width: expression(alert(1))', 'color: re\\64', 'font-size: 12px; /* */ color: red',
  'color: red; position: absolute', 'font-family: "a;b"; position: fixed', 'background-color: #fff176', '@import "x"',
  'width: 10px !important', 'font-family: \'x\'; color: url(x)', 'text-align: center', 'behavior: url(x.htc)'];
// prettier-ignore
const ATTRIBUTES = ['onclick', 'onerror', 'onload', 'ONMOUSEOVER', 'href', 'src', 'style', 'srcset', 'xlink:href', 'formaction',
  'action', 'background', 'poster', 'class', 'data-cont', 'data-highlight', 'target', 'width', 'is', 'id', 'name'];

const value = fc.oneof(fc.constantFrom(...ADDRESSES), fc.constantFrom(...STYLES), fc.string({ maxLength: 12 }));
const attribute = fc
  .tuple(fc.constantFrom(...ATTRIBUTES), value, fc.constantFrom('"', "'", ''))
  .map(([name, v, q]) => (q ? ` ${name}=${q}${v.replaceAll(q, '')}${q}` : ` ${name}=${v.replace(/[\s>]/g, '')}`));

// Fragments nest to a few levels; some are left unclosed or closed wrongly
// on purpose, as a parser's error recovery is where filters get fooled.
const { fragment } = fc.letrec<{ fragment: string }>((tie) => ({
  fragment: fc.oneof(
    { depthSize: 'small', withCrossShrink: true },
    fc.string({ maxLength: 10 }),
    fc.constantFrom('<!--', '-->', '<![CDATA[', ']]>', '</p>', '<', '>', '&lt;script&gt;', '"', '</style>', '</title>', '<?x?>'),
    fc
      .tuple(fc.constantFrom(...TAGS), fc.array(attribute, { maxLength: 3 }), fc.array(tie('fragment'), { maxLength: 3 }), fc.nat(3))
      .map(([tag, attrs, inner, close]) => {
        const open = `<${tag}${attrs.join('')}>`;
        const body = inner.join('');
        return close === 0 ? open + body : close === 1 ? `${open}${body}</${tag}>` : `${open}${body}</${tag}>${body}`;
      }),
  ),
}));
const hostileHtml = fc.array(fragment, { maxLength: 6 }).map((parts) => parts.join(''));

describe('the sanitiser over hostile HTML', () => {
  it('keeps nothing active, on the first pass and the second', { timeout: fuzzTimeout(200, 10) }, () => {
    fc.assert(
      fc.property(hostileHtml, (html) => {
        const once = sanitizeHtml(html);
        expect(htmlHazards(once, document)).toEqual([]);
        expect(htmlHazards(sanitizeHtml(once), document)).toEqual([]);
      }),
      fuzzRuns(200),
    );
  });

  it('finds the hazards it checks for, so a pass means something', () => {
    expect(htmlHazards('<p onclick="x">a</p><a href="ftp://x">f</a><img src="https://x/p.png"><script></script>', document)).toEqual([
      'p onclick',
      'a href="ftp://x"',
      'img src="https://x/p.png"',
      '<script>',
    ]);
  });
});
