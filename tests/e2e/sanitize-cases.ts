// Page HTML for the sanitiser's real-engine tests: editor output, which the
// quick check answers, and markup whose parse depends on the document it is
// parsed in, where a quick answer must still be the full pass's.
const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const paragraph = '<p>The quick brown fox jumps over the lazy dog, <strong>twice</strong> and <em>again</em>.</p>';

/** Editor output: every one is answered without the full pass. */
export const EDITOR_PAGES = [
  paragraph.repeat(12),
  '<p data-cont="1">a</p><h2 data-ovf="1">b</h2><p><mark data-highlight="#a8f0a0" style="background-color: #a8f0a0">c</mark>' +
    '<span style="font-size: 24px; font-family: Caveat">d</span><a href="https://x.test/" target="_blank" rel="noopener">e</a></p>',
  `<figure data-ovf="1" data-pageimage="1" class="pn-figure" style="height:192px"><img src="${PNG}" width="240" height="180" alt="Picture" draggable="false"></figure>`,
  '<table><colgroup><col></colgroup><tbody><tr><th colspan="1">h</th><td rowspan="1">t</td></tr></tbody></table>',
  '<ul><li><p>u</p></li></ul><ol start="3"><li><p>o</p></li></ol><blockquote><p>q</p></blockquote><pre><code>c</code></pre><hr>',
];

/** Markup the parser repairs, differently in a whole document and a fragment unless both parse alike. */
export const REPAIRED_PAGES = [
  // A table opened in a paragraph stays in it in a document without a doctype.
  '<p><em><table><tr><td>x</td></tr></table></em></p>',
  '<p>a<table>b</table>c</p>',
  '<a href="https://x.test/"><table><a href="https://y.test/">z</a></table></a>',
  '<p>a<b>b<p>c</b>d</p>',
  '<ul><li>a<li>b</ul><p>x<hr>y',
  '</p>b',
  '<p>x</p></body><p>y</p>',
  '<frameset><p>z</p>',
  '\f<p>a</p>',
];
