// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { collapseWhiteSpace, htmlToText, snippetAround } from './page-text';

describe('htmlToText', () => {
  it.each([
    ['paragraphs stay apart', '<p>end</p><p>start</p>', 'end start'],
    ['closing tags in any case', '<P>a</P><DIV>b</Div>', 'a b'],
    ['line breaks with and without slash', 'a<br>b<BR/>c<br />d', 'a b c d'],
    [
      'list items, headings, cells, quotes',
      '<ul><li>1</li><li>2</li></ul><h3>h</h3><table><tr><td>x</td><th>y</th></tr></table><blockquote>q</blockquote>',
      '1 2 h x y q',
    ],
    ['inline marks add nothing', '<p>bo<strong>ld</strong></p>', 'bold'],
    ['character references decoded', '<p>a &amp; b &lt;c&gt; &eacute;</p>', 'a & b <c> é'],
    ['empty', '', ''],
  ])('%s', (_name, html, expected) => {
    expect(collapseWhiteSpace(htmlToText(html)).trim()).toBe(expected);
  });

  it('parses outside the live document and runs nothing', async () => {
    const w = window as unknown as { pwned?: number };
    const before = document.body.innerHTML;
    const text = htmlToText('<img src=x onerror="window.pwned=1"><script>window.pwned=2</script><p>safe</p>');
    await new Promise((r) => setTimeout(r, 50));
    expect(w.pwned).toBeUndefined();
    expect(document.body.innerHTML).toBe(before);
    expect(text).toContain('safe');
  });
});

describe('snippetAround', () => {
  const long = 'a'.repeat(60) + 'needle' + 'b'.repeat(60);

  it('cuts 40 units either side with ellipses', () => {
    expect(snippetAround(long, 'needle')).toBe('…' + 'a'.repeat(40) + 'needle' + 'b'.repeat(40) + '…');
  });

  it('gives a short haystack whole and trimmed', () => {
    expect(snippetAround(' Title few words ', 'few')).toBe('Title few words');
  });

  it('matches without regard to case and answers null without a match', () => {
    expect(snippetAround('Big Word', 'big')).toBe('Big Word');
    expect(snippetAround('Big Word', 'small')).toBeNull();
  });
});
