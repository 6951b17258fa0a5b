import { describe, expect, it } from 'vitest';
import { byteToHex, followOutsideRgb, hexToRgb, hsvToRgb, rgbToHsv, stepByKey } from './color';
import { popoverLeft } from './Popover';

describe('colour conversions', () => {
  it.each([
    ['#1f4e8c', [31, 78, 140]],
    ['#1F4E8C', [31, 78, 140]],
    ['#abc', [42, 42, 42]],
    ['red', [42, 42, 42]],
    ['', [42, 42, 42]],
    ['rgb(31, 78, 140)', [42, 42, 42]],
  ])('hexToRgb(%j) is %j', (text, rgb) => {
    expect(hexToRgb(text)).toEqual(rgb);
  });

  it.each([
    [255.4, 'ff'],
    [300, 'ff'],
    [7.5, '08'],
    [-3, '00'],
    [undefined, '00'],
    ['12', '00'],
    [Number.NaN, '00'],
  ])('byteToHex(%j) is %s', (n, hex) => {
    expect(byteToHex(n)).toBe(hex);
  });

  it.each([
    [
      [255, 0, 255],
      [300, 1, 1],
    ],
    [
      [255, 0, 0],
      [0, 1, 1],
    ],
    [
      [0, 0, 0],
      [0, 0, 0],
    ],
    [
      [255, 255, 255],
      [0, 0, 1],
    ],
  ])('rgbToHsv(%j) is %j', (rgb, hsv) => {
    expect(rgbToHsv(rgb as [number, number, number])).toEqual(hsv);
  });

  it('rounds halves up and wraps the top sector', () => {
    expect(hsvToRgb([0, 0, 0.5])).toEqual([128, 128, 128]);
    expect(hsvToRgb([359, 1, 1])).toEqual([255, 0, 4]);
    expect(hsvToRgb(rgbToHsv([201, 161, 90]))).toEqual([201, 161, 90]);
  });
});

describe('colour map state', () => {
  it('keeps its hue when a grey or black comes in from outside', () => {
    const state = rgbToHsv(hsvToRgb([200, 0.8, 0.7]));
    const grey = followOutsideRgb(state, [128, 128, 128]);
    expect(grey[0]).toBeCloseTo(state[0], 9);
    expect(grey[1]).toBe(0);
    expect(grey[2]).toBeCloseTo(0.502, 3);
    expect(followOutsideRgb(state, [0, 0, 0])).toEqual([state[0], 0, 0]);
  });

  it('ignores an outside value that it produced itself and takes a new colour whole', () => {
    const state: [number, number, number] = [200.3, 0.41, 0.77];
    expect(followOutsideRgb(state, hsvToRgb(state))).toBe(state);
    expect(followOutsideRgb(state, [255, 0, 0])).toEqual([0, 1, 1]);
  });

  it('steps by arrow keys within [0, 1]', () => {
    expect(stepByKey([10, 0.95, 0.5], 'ArrowRight', true)).toEqual([10, 1, 0.5]);
    expect(stepByKey([10, 0.01, 0.5], 'ArrowLeft', false)).toEqual([10, 0, 0.5]);
    expect(stepByKey([10, 0.5, 0.5], 'ArrowUp', false)?.[2]).toBeCloseTo(0.52, 9);
    expect(stepByKey([10, 0.5, 0.05], 'ArrowDown', true)).toEqual([10, 0.5, 0]);
    expect(stepByKey([10, 0.5, 0.5], 'Enter', false)).toBeNull();
  });
});

describe('popover placement', () => {
  it('moves a box past the window edge to end 8 px inside, and leaves one that fits', () => {
    expect(popoverLeft(1000, 900)).toBe(-108);
    expect(popoverLeft(892, 900)).toBe(0);
    expect(popoverLeft(400, 900)).toBe(0);
  });
});
