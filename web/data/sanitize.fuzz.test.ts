// @vitest-environment jsdom
// Hostile HTML against the sanitiser: whatever fragments a file carries,
// the output holds no script, style element, event handler, remote
// picture, dangerous style or link outside the shell's open scope, also
// when it is read back and sanitised again (as a stored page is on show).
// The output is not always byte-stable under a second pass: the parser
// may move blocks out of inline elements, which changes no hazard.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { purifiedHtml, quickSanitizedHtml, sanitizeHtml } from './sanitize';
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

// HTML close to what the editor writes: its own tags and attributes with
// values that pass, nearly pass (a blank at an end, a forbidden scheme or
// declaration) or belong elsewhere, among document-level tags, comments
// and text with markup characters, so the quick check meets both sides of
// every rule.
// prettier-ignore
const EDITOR_TAGS = ['p', 'h2', 'strong', 'em', 'span', 'mark', 'a', 'img', 'figure', 'ul', 'li', 'table', 'tr', 'td', 'col',
  'br', 'div', 'pre', 'code', 'font', 'section', 'image', 'svg', 'body', 'html', 'head', 'frameset', 'title', 'select'];
// prettier-ignore
const EDITOR_ATTRIBUTES = ['style', 'class', 'href', 'src', 'target', 'rel', 'width', 'colspan', 'data-cont', 'data-highlight',
  'data-x', 'alt', 'draggable', 'start', 'colwidth', 'id', 'title', 'onclick'];
// prettier-ignore
const EDITOR_VALUES = ['color: red', 'font-size: 24px; font-family: Caveat', 'background-color: #a8f0a0', 'text-align: center',
  'color: red;', ' color: red', 'position: fixed', '', ' ', '1', '1 ', '_blank', 'noopener noreferrer nofollow', 'a/>b',
  'https://x.test/', ' https://x.test/', 'mailto:a@b.c', 'ftp://x/', 'javascript:alert(1)', 'data:image/png;base64,iVBORw0KGgo=',
  'data:text/html,x', 'blob:app://localhost/1', 'x--><b>', 'Caveat', '240,100'];
// prettier-ignore
const EDITOR_TEXTS = ['a', 'The quick fox', ' ', '\n', '\f', '\t', '</p>', '</br>', '</td>', 'a < b', '&lt;b&gt;', '&amp;',
  '<', '</', '</ x>', '<!--c-->', '<!doctype html>', '\u00a0', 'é', '<?x?>', '<![CDATA[x]]>'];
const editorAttribute = fc
  .tuple(fc.constantFrom(...EDITOR_ATTRIBUTES), fc.constantFrom(...EDITOR_VALUES))
  .map(([name, v]) => ` ${name}="${v.replaceAll('"', '&quot;')}"`);
const { editorFragment } = fc.letrec<{ editorFragment: string }>((tie) => ({
  editorFragment: fc.oneof(
    { depthSize: 'small', withCrossShrink: true },
    fc.constantFrom(...EDITOR_TEXTS),
    fc
      .tuple(
        fc.constantFrom(...EDITOR_TAGS),
        fc.array(editorAttribute, { maxLength: 3 }),
        fc.array(tie('editorFragment'), { maxLength: 3 }),
      )
      .map(([tag, attrs, inner]) => `<${tag}${attrs.join('')}>${inner.join('')}</${tag}>`),
  ),
}));
const editorHtml = fc.array(editorFragment, { maxLength: 6 }).map((parts) => parts.join(''));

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

  it('answers without the full pass only what the full pass answers', { timeout: fuzzTimeout(600, 5) }, () => {
    let quick = 0;
    fc.assert(
      fc.property(fc.oneof(editorHtml, hostileHtml), (html) => {
        const answer = quickSanitizedHtml(html);
        if (answer !== null) quick++;
        expect(answer ?? purifiedHtml(html)).toBe(purifiedHtml(html));
      }),
      fuzzRuns(600),
    );
    // Most cases need the full pass; enough take the quick one to test it.
    expect(quick).toBeGreaterThan(fuzzRuns(600).numRuns! / 40);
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
