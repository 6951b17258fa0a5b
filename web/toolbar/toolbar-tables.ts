// The fixed vocabularies of the formatting toolbar: font choices and their
// menu groups, text sizes and styles, text and ink colours and the shapes
// menu. The font values are written into stored page HTML as they stand, so
// they must never change once shipped.

import type { ShapeKind } from '../data/records';

export type FontGroupId = 'basic' | 'hand' | 'serif' | 'sans' | 'display' | 'mono';

export interface FontChoice {
  label: string;
  /** The CSS font-family list written into the text style. */
  value: string;
  group: FontGroupId;
}

export interface FontGroup {
  id: FontGroupId;
  label: string;
}

/** The menu order of the font groups. */
export const FONT_GROUPS: readonly FontGroup[] = [
  { id: 'basic', label: 'Everyday' },
  { id: 'hand', label: 'Handwriting' },
  { id: 'serif', label: 'Book fonts (serif)' },
  { id: 'sans', label: 'Clean fonts (sans-serif)' },
  { id: 'display', label: 'Titles and display' },
  { id: 'mono', label: 'Typewriter and code' },
];

const GENERIC: Record<Exclude<FontGroupId, 'basic'>, string> = {
  hand: 'cursive',
  display: 'sans-serif',
  serif: 'serif',
  sans: 'sans-serif',
  mono: 'monospace',
};

const BASIC_FONTS: readonly FontChoice[] = [
  { label: 'Serif', value: "'Source Serif 4', Georgia, serif", group: 'basic' },
  { label: 'Sans', value: "'Inter', sans-serif", group: 'basic' },
  { label: 'Mono', value: 'ui-monospace, Menlo, Consolas, monospace', group: 'basic' },
  { label: 'Georgia', value: "Georgia, 'Times New Roman', serif", group: 'basic' },
  { label: 'Times', value: "'Times New Roman', Times, serif", group: 'basic' },
  { label: 'Trebuchet', value: "'Trebuchet MS', sans-serif", group: 'basic' },
  { label: 'Verdana', value: 'Verdana, Geneva, sans-serif', group: 'basic' },
  { label: 'Courier', value: "'Courier New', Courier, monospace", group: 'basic' },
];

/** [label, family] pairs; the family is the label unless given. */
const NAMED_FONTS: readonly [Exclude<FontGroupId, 'basic'>, readonly (string | [string, string])[]][] = [
  [
    'hand',
    [
      'Caveat',
      'Patrick Hand',
      'Indie Flower',
      'Shadows Into Light',
      'Kalam',
      'Gloria Hallelujah',
      'Dancing Script',
      'Homemade Apple',
      'Reenie Beanie',
      'Permanent Marker',
      'Architects Daughter',
      'Covered By Your Grace',
      ['Nanum Pen', 'Nanum Pen Script'],
      'Satisfy',
      'Pacifico',
      'Sacramento',
      'Great Vibes',
      'Courgette',
      'Amatic SC',
      'Zeyada',
      'Just Another Hand',
      'Rock Salt',
      'Schoolbell',
      'Short Stack',
      'Walter Turncoat',
      'Handlee',
      'Coming Soon',
      'Neucha',
      'Gaegu',
    ],
  ],
  ['display', ['Lobster', 'Bebas Neue', 'Oswald', 'Abril Fatface', 'Righteous', 'Fredoka']],
  ['serif', ['Lora', 'Merriweather', 'Playfair Display', 'Libre Baskerville', 'EB Garamond', 'Crimson Text']],
  ['sans', ['Roboto', 'Open Sans', 'Lato', 'Montserrat', 'Nunito', 'Poppins']],
  ['mono', ['Roboto Mono', ['Special Elite (typewriter)', 'Special Elite']]],
];

/** Handwriting faces are marked in the menu with a writing hand. */
const HAND_SIGN = '\u270D ';

/** The 57 font choices in record order; the first is shown for text without a family. */
export const FONTS: readonly FontChoice[] = [
  ...BASIC_FONTS,
  ...NAMED_FONTS.flatMap(([group, names]) =>
    names.map((entry) => {
      const [name, family] = typeof entry === 'string' ? [entry, entry] : entry;
      return {
        label: group === 'hand' ? HAND_SIGN + name : name,
        value: `'${family}', ${GENERIC[group]}`,
        group,
      };
    }),
  ),
];

export const FONT_SIZES: readonly string[] = ['13px', '15px', '17px', '20px', '24px'];

/** The size of paper text, shown for text without a size of its own. */
export const DEFAULT_FONT_SIZE = '17px';

export type TextStyleValue = 0 | 1 | 2 | 3;

export interface TextStyleChoice {
  value: TextStyleValue;
  label: string;
  /** 0 for a paragraph, else the heading level. */
  level: TextStyleValue;
}

export const TEXT_STYLES: readonly TextStyleChoice[] = [
  { value: 0, label: 'Text', level: 0 },
  { value: 1, label: 'Heading', level: 1 },
  { value: 2, label: 'Subheading', level: 2 },
  { value: 3, label: 'Small heading', level: 3 },
];

export const TEXT_COLORS: readonly string[] = [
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
];

/** The colour assumed for text without a colour of its own. */
export const DEFAULT_TEXT_COLOR = TEXT_COLORS[0];

export const INK_COLORS: readonly string[] = ['#2a2a2a', '#1f4e8c', '#a63a2b', '#2f6b3a'];

/** How a menu icon is drawn in its 24 × 24 box. */
export type ShapeIcon =
  | { type: 'rect'; x: number; y: number; width: number; height: number; radius: number }
  | { type: 'ellipse'; cx: number; cy: number; rx: number; ry: number }
  | { type: 'polygon'; points: string }
  | { type: 'path'; d: string }
  | { type: 'line'; x1: number; y1: number; x2: number; y2: number };

export interface ShapeMenuEntry {
  kind: Exclude<ShapeKind, 'note'>;
  label: string;
  icon: ShapeIcon;
}

export const SHAPE_MENU: readonly ShapeMenuEntry[] = [
  { kind: 'rectangle', label: 'Rectangle', icon: { type: 'rect', x: 3, y: 5, width: 18, height: 14, radius: 0 } },
  { kind: 'rounded', label: 'Rounded rectangle', icon: { type: 'rect', x: 3, y: 5, width: 18, height: 14, radius: 5 } },
  { kind: 'ellipse', label: 'Ellipse', icon: { type: 'ellipse', cx: 12, cy: 12, rx: 9, ry: 7 } },
  { kind: 'triangle', label: 'Triangle', icon: { type: 'polygon', points: '12,4 21,20 3,20' } },
  { kind: 'rtriangle', label: 'Right triangle', icon: { type: 'polygon', points: '4,4 4,20 20,20' } },
  { kind: 'diamond', label: 'Diamond', icon: { type: 'polygon', points: '12,3 21,12 12,21 3,12' } },
  { kind: 'pentagon', label: 'Pentagon', icon: { type: 'polygon', points: '12,3 21,10 17,20 7,20 3,10' } },
  { kind: 'hexagon', label: 'Hexagon', icon: { type: 'polygon', points: '7,4 17,4 22,12 17,20 7,20 2,12' } },
  { kind: 'star', label: 'Star', icon: { type: 'polygon', points: '12,2 15,9 22,9 16,14 18,21 12,17 6,21 8,14 2,9 9,9' } },
  {
    kind: 'heart',
    label: 'Heart',
    icon: { type: 'path', d: 'M12 21 C3 14 1 8 6 5 C9 3 11 5 12 7 C13 5 15 3 18 5 C23 8 21 14 12 21 Z' },
  },
  { kind: 'arrow', label: 'Arrow', icon: { type: 'polygon', points: '2,9 13,9 13,4 22,12 13,20 13,15 2,15' } },
  {
    kind: 'plus',
    label: 'Cross',
    icon: { type: 'polygon', points: '9,3 15,3 15,9 21,9 21,15 15,15 15,21 9,21 9,15 3,15 3,9 9,9' },
  },
  { kind: 'chevron', label: 'Chevron', icon: { type: 'polygon', points: '2,5 14,5 22,12 14,19 2,19 9,12' } },
  { kind: 'line', label: 'Line', icon: { type: 'line', x1: 3, y1: 12, x2: 21, y2: 12 } },
];
