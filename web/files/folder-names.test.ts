import { describe, expect, it } from 'vitest';
import { fileNameMatchesTitle, replaceLoneSurrogates, safeFileStem, truncateByCharsAndBytes, uniqueDiaryFileName } from './folder-names';

const utf8 = (s: string) => new TextEncoder().encode(s).length;
const codePoints = (s: string) => [...s].length;

describe('safeFileStem', () => {
  it.each([
    ['', 'Notebook'],
    ['...', 'Notebook'],
    ['   ', 'Notebook'],
    ['a/b:c', 'a_b_c'],
    ['\\*?"<>|', '_______'],
    ['Trip. . ..', 'Trip'],
    ['  Trip  ', 'Trip'],
    ['a\tb\u007fc\u0000', 'a_b_c_'],
    ['a...b..c', 'a.b.c'],
    ['CON', 'CON_'],
    ['con.x', 'con_.x'],
    ['com1.notes', 'com1_.notes'],
    ['Lpt9', 'Lpt9_'],
    ['aux .txt', 'aux_.txt'],
    ['COM10', 'COM10'],
    ['COM0', 'COM0'],
    ['LPT0', 'LPT0'],
    ['CONSOLE', 'CONSOLE'],
    ['x\ud800y', 'x_y'],
    ['Reise nach Åre 🌲', 'Reise nach Åre 🌲'],
  ])('%j gives %j', (title, stem) => {
    expect(safeFileStem(title)).toBe(stem);
  });

  it.each([
    ['130 ASCII letters', 'a'.repeat(130), 'a'.repeat(120)],
    ['100 two-byte letters', 'é'.repeat(100), 'é'.repeat(80)],
    ['60 four-byte emoji', '😀'.repeat(60), '😀'.repeat(40)],
    ['a cut that ends in blanks and dots', 'a'.repeat(118) + ' .' + 'b'.repeat(10), 'a'.repeat(118)],
  ])('keeps to 120 code points and 160 bytes: %s', (_label, title, stem) => {
    const got = safeFileStem(title);
    expect(got).toBe(stem);
    expect(codePoints(got)).toBeLessThanOrEqual(120);
    expect(utf8(got)).toBeLessThanOrEqual(160);
  });

  it('adds the reserved-name mark after the limits', () => {
    const got = safeFileStem('CON.' + 'é'.repeat(100));
    expect(got).toBe('CON_.' + 'é'.repeat(78));
    expect(utf8(got)).toBe(161);
  });
});

describe('name helpers', () => {
  it.each([
    ['a\udc00', 'a_'],
    ['\ud83d\ude00', '\ud83d\ude00'],
    ['\ude00\ud83d', '__'],
    ['\udc00a\ud83d\ude00b\ud83d', '_a\ud83d\ude00b_'],
  ])('replaceLoneSurrogates(%j)', (text, want) => {
    expect(replaceLoneSurrogates(text)).toBe(want);
  });

  it('never splits a code point when truncating', () => {
    expect(truncateByCharsAndBytes('ab😀', 3, 5)).toBe('ab');
    expect(truncateByCharsAndBytes('ab😀', 2, 100)).toBe('ab');
    expect(truncateByCharsAndBytes('ab😀', 3, 6)).toBe('ab😀');
  });
});

describe('uniqueDiaryFileName', () => {
  it.each([
    ['Trip', [], 'Trip.diary'],
    ['Trip', ['trip.diary', 'trip (1).diary'], 'Trip (2).diary'],
    ['Trip', ['TRIP.DIARY'].map((s) => s.toLowerCase()), 'Trip (1).diary'],
    ['Trip', ['trip (1).diary'], 'Trip.diary'],
    ['a/b', ['a_b.diary'], 'a_b (1).diary'],
    ['', ['notebook.diary'], 'Notebook (1).diary'],
  ])('%j with %j taken gives %j', (title, taken, want) => {
    expect(uniqueDiaryFileName(title, new Set(taken))).toBe(want);
  });

  it('fits the native 220-byte name rule at the longest stem', () => {
    const name = uniqueDiaryFileName('CON.' + '😀'.repeat(60), new Set([`con_.${'😀'.repeat(39)}.diary`]));
    expect(name.endsWith(' (1).diary')).toBe(true);
    expect(utf8(name)).toBeLessThanOrEqual(220);
  });
});

describe('fileNameMatchesTitle', () => {
  it.each([
    ['Trip.diary', 'Trip', true],
    ['Trip (12).diary', 'Trip', true],
    ['Trip.DIARY', 'Trip', true],
    ['Trip (x).diary', 'Trip', false],
    ['Trip ().diary', 'Trip', false],
    ['trip.diary', 'Trip', false],
    ['Trip(1).diary', 'Trip', false],
    ['Trip (1) (2).diary', 'Trip', false],
    ['Travel.diary', 'Trip', false],
    ['a_b (3).diary', 'a/b', true],
    ['Notebook.diary', '...', true],
  ])('%j fits %j: %s', (name, title, fits) => {
    expect(fileNameMatchesTitle(name, title)).toBe(fits);
  });
});
