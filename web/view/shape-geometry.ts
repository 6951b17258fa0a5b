// Outlines of the drawable shapes in a 100 × 100 box; the drawing stretches
// to the shape's own box.

/** Polygon points per kind: "x,y" pairs separated by blanks. */
export const SHAPE_POLYGONS: Readonly<Record<string, string>> = {
  triangle: '50,4 96,96 4,96',
  rtriangle: '4,4 4,96 96,96',
  diamond: '50,3 97,50 50,97 3,50',
  pentagon: '50,3 97,38 79,95 21,95 3,38',
  hexagon: '26,5 74,5 98,50 74,95 26,95 2,50',
  star: '50,3 61,37 97,37 68,58 79,93 50,72 21,93 32,58 3,37 39,37',
  arrow: '2,35 60,35 60,10 98,50 60,90 60,65 2,65',
  plus: '35,3 65,3 65,35 97,35 97,65 65,65 65,97 35,97 35,65 3,65 3,35 35,35',
  chevron: '2,10 60,10 98,50 60,90 2,90 40,50',
};

export const HEART_PATH = 'M50 90 C10 60 2 35 20 18 C33 6 47 14 50 26 C53 14 67 6 80 18 C98 35 90 60 50 90 Z';

/** The polygon of a kind; a kind not in the table draws the triangle. */
export function polygonPoints(kind: string): string {
  return Object.prototype.hasOwnProperty.call(SHAPE_POLYGONS, kind) ? SHAPE_POLYGONS[kind] : SHAPE_POLYGONS.triangle;
}
