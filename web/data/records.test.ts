import { describe, expect, it } from 'vitest';
import {
  clampNoteSize,
  isHexColor,
  newId,
  newStickyNote,
  normalizeTitle,
  noteFillOrDefault,
  pageFieldVisible,
  uniqueTitle,
  uuidFromBytes,
  type Page,
} from './records';

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('normalizeTitle', () => {
  it.each([
    ['tab, leading blanks and trailing line break', '   Two\twords\n', 'Two words'],
    ['control characters become one blank', 'a\u0000\u0001b\u007fc', 'a b c'],
    ['control run next to blanks collapses', 'a \u0007 b', 'a b'],
    ['no-break, ideographic and em spaces', 'a\u00a0\u3000\u2003b', 'a b'],
    ['line and paragraph separators', 'a\u2028b\u2029c', 'a b c'],
    ['next line (U+0085), which \\s misses', 'a\u0085b', 'a b'],
    ['byte order mark', '\ufeffTitle\ufeff', 'Title'],
    ['empty', '', ''],
    ['only white space', ' \t\u00a0 ', ''],
  ])('%s', (_name, input, expected) => {
    expect(normalizeTitle(input)).toBe(expected);
  });

  it('keeps the first 100 units and trims again after the cut', () => {
    expect(normalizeTitle('x'.repeat(120))).toBe('x'.repeat(100));
    expect(normalizeTitle('y'.repeat(99) + ' tail')).toBe('y'.repeat(99));
  });
});

describe('uniqueTitle', () => {
  it.each([
    ['free title kept', 'Diary', [], 'Diary'],
    ['taken in other capitals', 'Diary', ['diary'], 'Diary (1)'],
    ['title and (1) taken', 'Diary', ['diary', 'diary (1)'], 'Diary (2)'],
    ['suffix added even after a bracketed number', 'Trip (1)', ['trip (1)'], 'Trip (1) (1)'],
    ['empty is unique while no other is empty', '', ['a'], ''],
    ['empty taken', '  ', [''], ' (1)'],
    ['normalises first', '  Two\twords ', ['other'], 'Two words'],
  ])('%s', (_name, title, taken, expected) => {
    expect(uniqueTitle(title, new Set(taken))).toBe(expected);
  });

  it('adds the suffix to the cut title and may pass 100 units', () => {
    const long = 'z'.repeat(120);
    const cut = 'z'.repeat(100);
    expect(uniqueTitle(long, new Set([cut]))).toBe(`${cut} (1)`);
  });

  it('lower-cases without the locale (Turkish dotted I stays the default mapping)', () => {
    expect(uniqueTitle('İstanbul', new Set(['i̇stanbul']))).toBe('İstanbul (1)');
  });
});

describe('note helpers', () => {
  it.each([
    [89.5, 90],
    [300.4, 300],
    [150.5, 151],
    [150.49, 150],
    [12, 90],
    [1000, 300],
  ])('clampNoteSize(%s) = %s', (v, expected) => {
    expect(clampNoteSize(v)).toBe(expected);
  });

  it.each([
    ['#abc', '#fff3a3'],
    [undefined, '#fff3a3'],
    [42, '#fff3a3'],
    ['#ABCDEF', '#ABCDEF'],
    ['#12ab9f', '#12ab9f'],
    ['#12ab9fz', '#fff3a3'],
  ])('noteFillOrDefault(%s)', (fill, expected) => {
    expect(noteFillOrDefault(fill)).toBe(expected);
  });

  it('isHexColor accepts only # and six hex digits', () => {
    expect(isHexColor('#a1B2c3')).toBe(true);
    expect(isHexColor('a1b2c3')).toBe(false);
    expect(isHexColor('#a1b2c')).toBe(false);
    expect(isHexColor(null)).toBe(false);
  });

  it('newStickyNote is an empty 150 × 150 wrapping note', () => {
    const note = newStickyNote(10, 20, '#cde9ff');
    expect(note).toMatchObject({
      kind: 'note',
      x: 10,
      y: 20,
      width: 150,
      height: 150,
      color: '#2a2a2a',
      rotation: 0,
      wrap: true,
      text: '',
      fill: '#cde9ff',
    });
  });
});

describe('pageFieldVisible', () => {
  const page = (over: Partial<Page>): Page => ({
    id: 'p',
    notebookId: 'n',
    pageNumber: 2,
    title: '',
    date: '',
    contentHTML: '',
    images: [],
    ink: null,
    tags: [],
    bookmarked: false,
    createdAt: 0,
    updatedAt: 0,
    ...over,
  });

  it.each([
    ['page 2 without flags and date hides the date', page({}), false],
    ['page 2 without flags with a date shows it', page({ date: '2024-05-01' }), true],
    ['page 1 without flags shows it', page({ pageNumber: 1 }), true],
    ['explicit flag off wins on page 1', page({ pageNumber: 1, showDate: false }), false],
    ['explicit flag on wins on an empty page 2', page({ showDate: true }), true],
  ])('%s', (_name, p, expected) => {
    expect(pageFieldVisible.date(p)).toBe(expected);
  });

  it('title and tags follow their own values', () => {
    expect(pageFieldVisible.title(page({ title: 'x' }))).toBe(true);
    expect(pageFieldVisible.title(page({}))).toBe(false);
    expect(pageFieldVisible.tags(page({ tags: ['a'] }))).toBe(true);
    expect(pageFieldVisible.tags(page({}))).toBe(false);
  });
});

describe('newId', () => {
  it('gives lower-case version-4 UUIDs', () => {
    const ids = new Set(Array.from({ length: 50 }, newId));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(UUID_V4);
  });

  it('falls back to random bytes where crypto.randomUUID is missing', () => {
    // Node puts randomUUID on the prototype; an own property hides it.
    Object.defineProperty(globalThis.crypto, 'randomUUID', { value: undefined, configurable: true });
    try {
      expect(globalThis.crypto.randomUUID).toBeUndefined();
      const id = newId();
      expect(id).toMatch(UUID_V4);
      expect(newId()).not.toBe(id);
    } finally {
      delete (globalThis.crypto as { randomUUID?: unknown }).randomUUID;
    }
    expect(typeof globalThis.crypto.randomUUID).toBe('function');
  });

  it('sets the version and variant bits of any 16 bytes', () => {
    expect(uuidFromBytes(new Uint8Array(16).fill(0xff))).toBe('ffffffff-ffff-4fff-bfff-ffffffffffff');
    expect(uuidFromBytes(new Uint8Array(16))).toBe('00000000-0000-4000-8000-000000000000');
  });
});
