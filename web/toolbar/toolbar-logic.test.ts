import { describe, expect, it } from 'vitest';
import { linkAddress, notePlace, pictureDisplaySize, picturePlace, shapeBox, tableSize } from './toolbar-logic';

describe('link addresses', () => {
  it.each([
    ['example.com/page', 'https://example.com/page'],
    ['  www.example.com  ', 'https://www.example.com'],
    ['mailto:ann@example.com', 'mailto:ann@example.com'],
    // The shell opens no ftp: address, so the page makes no link of one.
    ['ftp://files.example.com', null],
    ['HTTP://EXAMPLE.COM', 'http://EXAMPLE.COM'],
    ['tel:+441234', 'tel:+441234'],
    ['', null],
    ['   ', null],
    ['javascript:alert(1)', null],
    ['JavaScript:alert(1)', null],
    ['data:text/html,<b>x</b>', null],
    ['file:///etc/passwd', null],
    ['vbscript:x', null],
  ])('%j gives %j', (field, address) => {
    expect(linkAddress(field)).toBe(address);
  });
});

describe('table size', () => {
  it.each([
    ['0', '3', 3, 3],
    ['', '', 3, 3],
    ['abc', 'x', 3, 3],
    ['-4', '-4', 1, 1],
    ['50', '11', 20, 10],
    ['7', '2', 7, 2],
    ['4.9', '5px', 4, 5],
  ])('rows %j, columns %j give %i × %i', (rows, cols, r, c) => {
    expect(tableSize(rows, cols)).toEqual({ rows: r, cols: c });
  });
});

describe('placement', () => {
  it('steps shapes 16 units per shape already on the page', () => {
    expect(shapeBox('rectangle', 0)).toEqual({ x: 90, y: 160, width: 110, height: 90 });
    expect(shapeBox('star', 3)).toEqual({ x: 138, y: 208, width: 110, height: 90 });
    expect(shapeBox('line', 1)).toEqual({ x: 106, y: 176, width: 140, height: 4 });
  });

  it('fills a three-by-three grid of notes and starts again at the tenth', () => {
    expect([0, 1, 2, 3, 8].map(notePlace)).toEqual([
      { x: 40, y: 150 },
      { x: 205, y: 150 },
      { x: 370, y: 150 },
      { x: 40, y: 315 },
      { x: 370, y: 480 },
    ]);
    expect(notePlace(9)).toEqual({ x: 40, y: 150 });
  });

  it('steps free pictures 20 units and shows pictures at most 260 wide', () => {
    expect(picturePlace(2)).toEqual({ x: 100, y: 180 });
    expect(pictureDisplaySize(100, 50)).toEqual({ width: 100, height: 50 });
    expect(pictureDisplaySize(900, 675)).toEqual({ width: 260, height: 195 });
    expect(pictureDisplaySize(900, 301)).toEqual({ width: 260, height: 87 });
  });
});
