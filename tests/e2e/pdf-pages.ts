// Reads exported PDF files back the way a person's PDF reader would: poppler's
// pdfinfo for the pages and their size, pdftoppm for what a page shows.
import { execFileSync, spawnSync } from 'node:child_process';

/** The page count and the first page's size in points ("595.28 x 841.89"). */
export function pdfInfo(file: string): { pages: number; size: string } {
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  return { pages: Number(/Pages:\s+(\d+)/.exec(info)![1]), size: /Page size:\s+(.*?) pts/.exec(info)![1] };
}

/** The page count of a PDF, 0 while it is missing or not yet whole (a printer still writing it). */
export function pdfPages(file: string): number {
  const info = spawnSync('pdfinfo', [file], { encoding: 'utf8' });
  return info.status === 0 ? Number(/Pages:\s+(\d+)/.exec(info.stdout)?.[1] ?? 0) : 0;
}

/** One page of the PDF as RGB pixels at 72 dpi: one pixel per point, counted from the top-left corner. */
export function pagePixels(file: string, n: number): { width: number; height: number; at: (x: number, y: number) => number[] } {
  const ppm = execFileSync('pdftoppm', ['-r', '72', '-f', String(n), '-l', String(n), file], { maxBuffer: 1 << 24 });
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.subarray(0, 40).toString('latin1'))!;
  const [width, height, offset] = [Number(header[1]), Number(header[2]), header[0].length];
  return { width, height, at: (x, y) => [...ppm.subarray(offset + (y * width + x) * 3, offset + (y * width + x) * 3 + 3)] };
}

/** Where a point of a 560 × 760 sheet lies on the plain layout's A4 page, in points. */
export function onA4(x: number, y: number): [number, number] {
  const scale = 595.28 / 560;
  const top = (841.89 - 760 * scale) / 2;
  return [Math.round(x * scale), Math.round(top + y * scale)];
}

export const isDark = ([r, g, b]: number[]) => r + g + b < 200;

/** Dark points of a grid over the written part of a plain-layout page (between its margins, below the header). */
export function darkPoints(pixels: ReturnType<typeof pagePixels>): number {
  let dark = 0;
  for (let y = 100; y < 600; y += 2) for (let x = 40; x < 560; x += 2) if (isDark(pixels.at(x, y))) dark++;
  return dark;
}
