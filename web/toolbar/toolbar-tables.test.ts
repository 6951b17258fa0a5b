import { describe, expect, it } from 'vitest';
import { SHAPE_KINDS } from '../data/records';
import {
  DEFAULT_FONT_SIZE,
  DEFAULT_TEXT_COLOR,
  FONT_GROUPS,
  FONT_SIZES,
  FONTS,
  INK_COLORS,
  SHAPE_MENU,
  TEXT_COLORS,
  TEXT_STYLES,
} from './toolbar-tables';

describe('font choices', () => {
  it('hold 57 records, grouped in record order basic, hand, display, serif, sans, mono', () => {
    expect(FONTS).toHaveLength(57);
    const runs: string[] = [];
    for (const f of FONTS) if (runs[runs.length - 1] !== f.group) runs.push(f.group);
    expect(runs).toEqual(['basic', 'hand', 'display', 'serif', 'sans', 'mono']);
    expect(FONTS[0]).toEqual({ label: 'Serif', value: "'Source Serif 4', Georgia, serif", group: 'basic' });
    expect(FONTS[56]).toEqual({ label: 'Special Elite (typewriter)', value: "'Special Elite', monospace", group: 'mono' });
  });

  it('count each menu group as listed, in menu order', () => {
    expect(FONT_GROUPS.map((g) => [g.id, g.label, FONTS.filter((f) => f.group === g.id).length])).toEqual([
      ['basic', 'Everyday', 8],
      ['hand', 'Handwriting', 29],
      ['serif', 'Book fonts (serif)', 6],
      ['sans', 'Clean fonts (sans-serif)', 6],
      ['display', 'Titles and display', 6],
      ['mono', 'Typewriter and code', 2],
    ]);
  });

  it.each([
    ['Sans', "'Inter', sans-serif"],
    ['Mono', 'ui-monospace, Menlo, Consolas, monospace'],
    ['Georgia', "Georgia, 'Times New Roman', serif"],
    ['Times', "'Times New Roman', Times, serif"],
    ['Trebuchet', "'Trebuchet MS', sans-serif"],
    ['Verdana', 'Verdana, Geneva, sans-serif'],
    ['Courier', "'Courier New', Courier, monospace"],
    ['✍ Caveat', "'Caveat', cursive"],
    ['✍ Nanum Pen', "'Nanum Pen Script', cursive"],
    ['✍ Gaegu', "'Gaegu', cursive"],
    ['Lobster', "'Lobster', sans-serif"],
    ['Fredoka', "'Fredoka', sans-serif"],
    ['Lora', "'Lora', serif"],
    ['Poppins', "'Poppins', sans-serif"],
    ['Roboto Mono', "'Roboto Mono', monospace"],
  ])('writes %s as %s', (label, value) => {
    expect(FONTS.find((f) => f.label === label)?.value).toBe(value);
  });

  it('keep the handwriting faces in their listed order behind the writing hand', () => {
    const hand = FONTS.filter((f) => f.group === 'hand').map((f) => f.label);
    expect(hand.every((l) => l.startsWith('\u270D '))).toBe(true);
    expect(hand.slice(0, 3)).toEqual(['✍ Caveat', '✍ Patrick Hand', '✍ Indie Flower']);
    expect(hand[12]).toBe('✍ Nanum Pen');
    expect(new Set(FONTS.map((f) => f.value)).size).toBe(57);
  });
});

describe('other vocabularies', () => {
  it('list sizes, styles and colours as given', () => {
    expect(FONT_SIZES).toEqual(['13px', '15px', '17px', '20px', '24px']);
    expect(DEFAULT_FONT_SIZE).toBe('17px');
    expect(TEXT_STYLES.map((s) => [s.value, s.label, s.level])).toEqual([
      [0, 'Text', 0],
      [1, 'Heading', 1],
      [2, 'Subheading', 2],
      [3, 'Small heading', 3],
    ]);
    expect(TEXT_COLORS).toEqual([
      '#2a2a2a',
      '#5c5c5c',
      '#a63a2b',
      '#c2751b',
      '#8a6d1f',
      '#2f6b3a',
      '#1f4e8c',
      '#5b3a8c',
      '#a63a7a',
      '#000000',
      '#ffffff',
      '#0e7c86',
    ]);
    expect(DEFAULT_TEXT_COLOR).toBe('#2a2a2a');
    expect(INK_COLORS).toEqual(['#2a2a2a', '#1f4e8c', '#a63a2b', '#2f6b3a']);
  });

  it('offer every shape kind but the sticky note, in kind order', () => {
    expect(SHAPE_MENU.map((s) => s.kind)).toEqual(SHAPE_KINDS.filter((k) => k !== 'note'));
    expect(SHAPE_MENU.map((s) => s.label)).toEqual([
      'Rectangle',
      'Rounded rectangle',
      'Ellipse',
      'Triangle',
      'Right triangle',
      'Diamond',
      'Pentagon',
      'Hexagon',
      'Star',
      'Heart',
      'Arrow',
      'Cross',
      'Chevron',
      'Line',
    ]);
    expect(SHAPE_MENU[1].icon).toEqual({ type: 'rect', x: 3, y: 5, width: 18, height: 14, radius: 5 });
    expect(SHAPE_MENU[8].icon).toEqual({ type: 'polygon', points: '12,2 15,9 22,9 16,14 18,21 12,17 6,21 8,14 2,9 9,9' });
    expect(SHAPE_MENU[13].icon).toEqual({ type: 'line', x1: 3, y1: 12, x2: 21, y2: 12 });
  });
});
