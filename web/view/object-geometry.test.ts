import { describe, expect, it } from 'vitest';
import {
  angleFromCentre,
  gestureBox,
  inlinePictureSize,
  pointOnPageRect,
  resizedBox,
  rotationFor,
  type ObjectBox,
  type ObjectKind,
} from './object-geometry';

const box = (over: Partial<ObjectBox> = {}): ObjectBox => ({ x: 100, y: 100, width: 200, height: 100, rotation: 0, ...over });
const at = (sx: number, sy: number) => ({ sx, sy });
const centre = at(0, 0);

describe('move', () => {
  it.each([
    ['100 px right at scale 0.5', 0.5, at(100, 0), { x: 300, y: 100 }],
    ['50 px down at scale 2', 2, at(0, 50), { x: 100, y: 125 }],
    ['off the page, with fractions', 1.5, at(-400, -1), { x: 100 - 400 / 1.5, y: 100 - 1 / 1.5 }],
  ])('%s', (_name, scale, to, expected) => {
    const out = gestureBox('move', 'rectangle', box(), at(0, 0), to, scale, centre, false);
    expect({ x: out.x, y: out.y }).toEqual(expected);
    expect([out.width, out.height, out.rotation]).toEqual([200, 100, 0]);
  });
});

describe('resize along the object’s own axes', () => {
  it.each<[string, ObjectKind, Partial<ObjectBox>, number, number, { width: number; height: number }]>([
    ['a picture rotated 90° dragged 50 down widens by 50', 'picture', { rotation: 90 }, 0, 50, { width: 250, height: 125 }],
    ['a picture keeps its proportions', 'picture', {}, 100, -90, { width: 300, height: 150 }],
    ['a picture is at least 40 wide', 'picture', {}, -500, 0, { width: 40, height: 20 }],
    ['a shape rotated 180° grows against the drag', 'rectangle', { rotation: 180 }, -30, -20, { width: 230, height: 120 }],
    ['a note of 20 × 500 becomes 90 × 300', 'note', { width: 150, height: 150 }, -130, 350, { width: 90, height: 300 }],
    ['a note rounds its sides', 'note', { width: 150, height: 150 }, 10.4, 10.6, { width: 160, height: 161 }],
    ['a rectangle is at least 24 wide and high', 'rectangle', {}, -500, -500, { width: 24, height: 24 }],
    ['a line can be 4 high, not narrower than 24', 'line', { height: 20 }, -500, -500, { width: 24, height: 4 }],
  ])('%s', (_name, kind, over, dx, dy, expected) => {
    const out = resizedBox(kind, box(over), dx, dy);
    expect(out.width).toBeCloseTo(expected.width, 9);
    expect(out.height).toBeCloseTo(expected.height, 9);
    expect([out.x, out.y]).toEqual([100, 100]);
  });

  it('measures the drag in page units at the display scale', () => {
    const out = gestureBox('resize', 'rectangle', box(), at(10, 10), at(60, 30), 0.5, centre, false);
    expect([out.width, out.height]).toEqual([300, 140]);
  });
});

describe('rotation', () => {
  const deg = (a: number) => at(Math.sin((a * Math.PI) / 180) * 100, -Math.cos((a * Math.PI) / 180) * 100);
  it.each([
    ['straight above', at(0, -100), false, 0],
    ['straight right', at(100, 0), false, 90],
    ['straight below', at(0, 100), false, 180],
    ['straight left', at(-100, 0), false, 270],
    ['52° with Shift', deg(52), true, 45],
    ['52° without Shift', deg(52), false, 52],
    ['8° with Shift', deg(8), true, 15],
    ['355° with Shift wraps to 0', deg(355), true, 0],
    ['352° with Shift', deg(352), true, 345],
  ])('%s gives %s', (_name, point, shift, expected) => {
    const out = gestureBox('rotate', 'picture', box({ rotation: 33 }), at(5, 5), point, 1, centre, shift);
    expect(out.rotation).toBeCloseTo(expected, 9);
    expect(out.rotation).toBeGreaterThanOrEqual(0);
    expect(out.rotation).toBeLessThan(360);
  });

  it.each([
    [-90, false, 270],
    [360, false, 0],
    [725, false, 5],
    [7.5, true, 15],
    [-7.5, true, 0],
    [-8, true, 345],
  ])('rotationFor(%s, %s) = %s', (angle, snap, expected) => {
    expect(rotationFor(angle, snap)).toBeCloseTo(expected, 9);
  });

  it('angleFromCentre works from any centre', () => {
    expect(angleFromCentre(at(50, 50), at(150, 50))).toBeCloseTo(90, 9);
  });
});

describe('the facing page and the text', () => {
  const rect = { left: 600, top: 20, width: 280, height: 380 };
  it.each([
    ['10 and 20 units in at scale 0.5', at(605, 30), { x: 10, y: 20 }],
    ['the top-left corner', at(600, 20), { x: 0, y: 0 }],
    ['the bottom-right corner', at(880, 400), { x: 560, y: 760 }],
    ['left of the page', at(599.9, 30), null],
    ['below the page', at(700, 400.5), null],
  ])('%s', (_name, point, expected) => {
    expect(pointOnPageRect(rect, point, 0.5)).toEqual(expected);
  });

  it.each([
    [600, 1200, 900, { width: 452, height: 339 }],
    [300.6, 800, 400, { width: 301, height: 151 }],
  ])('a picture %s wide of %s × %s pixels goes into the text at %j', (width, w, h, expected) => {
    expect(inlinePictureSize(width, w, h)).toEqual(expected);
  });
});
