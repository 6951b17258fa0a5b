// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { Editor, type ChainedCommands } from '@tiptap/core';
import { pageExtensions } from '../editor/page-extensions';
import { sanitizeHtml } from '../data/sanitize';
import { HIGHLIGHT_COLORS } from '../data/records';
import { FONT_SIZES, FONTS, TEXT_COLORS } from './toolbar-tables';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const editors: Editor[] = [];
afterEach(() => editors.splice(0).forEach((e) => e.destroy()));

/** The HTML of a page after `fn` styled all of its text. */
function styled(fn: (c: ChainedCommands) => ChainedCommands): string {
  const e = new Editor({ extensions: pageExtensions({ unit: () => 32, onFix: null }), content: '<p>Some words</p>' });
  editors.push(e);
  fn(e.chain().selectAll()).run();
  return e.getHTML();
}

const cases: [string, (c: ChainedCommands) => ChainedCommands][] = [
  ...FONTS.map((f): [string, (c: ChainedCommands) => ChainedCommands] => [f.label, (c) => c.setFontFamily(f.value)]),
  ...FONT_SIZES.map((s): [string, (c: ChainedCommands) => ChainedCommands] => [s, (c) => c.setFontSize(s)]),
  ...TEXT_COLORS.map((s): [string, (c: ChainedCommands) => ChainedCommands] => [s, (c) => c.setColor(s)]),
  ['custom colour', (c) => c.setColor('#0a0b0c')],
  ...HIGHLIGHT_COLORS.map((h): [string, (c: ChainedCommands) => ChainedCommands] => [h.name, (c) => c.setHighlight(h.value)]),
  ...(['left', 'center', 'right'] as const).map((a): [string, (c: ChainedCommands) => ChainedCommands] => [a, (c) => c.setTextAlign(a)]),
  [
    'all at once',
    (c) => c.setFontFamily(FONTS[13].value).setFontSize('24px').setColor('#1f4e8c').setHighlight('#fff176').setTextAlign('center'),
  ],
  ['heading', (c) => c.setHeading({ level: 2 }).setTextAlign('right')],
  ['table', (c) => c.insertTable({ rows: 2, cols: 3, withHeaderRow: true })],
  ['picture', (c) => c.insertContent({ type: 'pageImage', attrs: { src: PNG, width: 260, height: 195 } })],
];

describe('what the toolbar writes survives the page sanitiser', () => {
  it.each(cases)('%s', (_name, fn) => {
    const html = styled(fn);
    expect(html).toContain('style=');
    expect(sanitizeHtml(html)).toBe(html);
    expect(sanitizeHtml(sanitizeHtml(html))).toBe(html);
  });
});
