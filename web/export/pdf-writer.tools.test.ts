/*
 * The written files checked by real PDF readers: qpdf checks the structure,
 * pdfinfo the page count and sizes, and pdftoppm renders every page so the
 * test can see which marker picture lies in which half and which way up.
 *
 * Each marker is a colour (three-component) JPEG made with ImageMagick, as
 * the canvas encoder makes them: a solid colour of its own with
 * a white band across the top quarter and its page number in the middle. A
 * half is read at two points away from the number: near the top and near the
 * bottom. White above colour is an upright picture, colour above white a
 * turned one, white at both a blank half.
 */

import { execFile, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, type ExpectStatic } from 'vitest';
import { bookletPdfs, type BookletPrinter, type PaperSize, type ReadingDirection } from './booklet';
import { expectedBookletFiles, LONG_EDGE_SHEETS } from './test-support/booklet-fixtures';
import { imagesToPdf, type RenderedSheet } from './pdf-writer';

const TOOLS: ReadonlyArray<readonly [string, string]> = [
  ['convert', '-version'],
  ['qpdf', '--version'],
  ['pdfinfo', '-v'],
  ['pdftoppm', '-v'],
];
const missing = TOOLS.filter(([tool, flag]) => spawnSync(tool, [flag]).error !== undefined).map(([tool]) => tool);

/** Marker colours of pages 1 to 9, far apart from each other and from white. */
const COLOURS: ReadonlyArray<readonly [number, number, number]> = [
  [220, 30, 30],
  [30, 160, 30],
  [30, 60, 220],
  [240, 140, 0],
  [140, 40, 170],
  [0, 150, 150],
  [130, 80, 30],
  [240, 100, 180],
  [70, 70, 70],
];
const WHITE = [255, 255, 255] as const;
const MARKER_WIDTH = 280;
const MARKER_HEIGHT = 380;
const RESOLUTION = 12;

interface RunResult {
  status: number | null;
  stdout: string;
  stderr: string;
}

/** Runs a tool to its end; a non-zero exit is a result, a missing tool an error. */
function run(command: string, args: string[]): Promise<RunResult> {
  return new Promise((resolve, reject) => {
    execFile(command, args, { encoding: 'utf8' }, (error, stdout, stderr) => {
      if (error && typeof error.code !== 'number') reject(error);
      else resolve({ status: error ? (error.code as number) : 0, stdout, stderr });
    });
  });
}

function hex([r, g, b]: readonly number[]): string {
  return `#${[r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}

interface Raster {
  width: number;
  height: number;
  data: Buffer;
}

/** Reads a binary PPM (P6, maximum 255) as pdftoppm writes it. */
function readPpm(file: string): Raster {
  const bytes = readFileSync(file);
  const head = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(bytes.subarray(0, 64).toString('latin1'));
  if (!head) throw new Error(`${file} is not a P6 picture`);
  return { width: Number(head[1]), height: Number(head[2]), data: bytes.subarray(head[0].length) };
}

/** The marker page (from 1), "white", or "?" at a point given as fractions of the page. */
function colourAt(raster: Raster, fx: number, fy: number): string {
  const cx = Math.round(fx * raster.width);
  const cy = Math.round(fy * raster.height);
  const sum = [0, 0, 0];
  for (let dy = -1; dy <= 1; dy++) {
    for (let dx = -1; dx <= 1; dx++) {
      const at = 3 * ((cy + dy) * raster.width + (cx + dx));
      for (let c = 0; c < 3; c++) sum[c] += raster.data[at + c];
    }
  }
  const mean = sum.map((s) => s / 9);
  const candidates: Array<[string, readonly number[]]> = [
    ['white', WHITE],
    ...COLOURS.map((c, i) => [String(i + 1), c] as [string, readonly number[]]),
  ];
  const distance = (c: readonly number[]) => Math.hypot(...c.map((v, i) => v - mean[i]));
  const [name, colour] = candidates.reduce((best, next) => (distance(next[1]) < distance(best[1]) ? next : best));
  return distance(colour) < 60 ? name : `?${mean.map(Math.round).join(',')}`;
}

/** One half read back as the fixtures write it: "3", "3t" or "-". */
function readHalf(raster: Raster, left: number, right: number): string {
  const fx = left + 0.2 * (right - left);
  const top = colourAt(raster, fx, 0.15);
  const bottom = colourAt(raster, fx, 0.85);
  if (top === 'white' && bottom === 'white') return '-';
  if (top === 'white') return bottom;
  if (bottom === 'white') return `${top}t`;
  return `?${top}:${bottom}`;
}

// Each case runs outside readers side by side; on a busy machine they queue.
describe('written PDFs in real readers', { timeout: 60_000 }, () => {
  let dir = '';
  let markers: RenderedSheet[] = [];
  let fileCount = 0;

  beforeAll(async () => {
    // The test set-up installs them (scripts/setup.sh); a missing one fails here rather than passing unseen.
    expect(missing, 'PDF tools not installed').toEqual([]);
    dir = mkdtempSync(join(tmpdir(), 'quillet-pdf-'));
    markers = await Promise.all(
      COLOURS.map(async (colour, i) => {
        const file = join(dir, `marker-${i + 1}.jpg`);
        const made = await run('convert', [
          '-size',
          `${MARKER_WIDTH}x${MARKER_HEIGHT}`,
          `xc:${hex(colour)}`,
          '-fill',
          'white',
          '-draw',
          `rectangle 0,0 ${MARKER_WIDTH - 1},${MARKER_HEIGHT / 4 - 1}`,
          '-fill',
          'black',
          '-gravity',
          'center',
          '-pointsize',
          '200',
          '-annotate',
          '0',
          String(i + 1),
          '-type',
          'TrueColor',
          '-quality',
          '90',
          file,
        ]);
        expect(made.status, made.stderr).toBe(0);
        return { jpeg: new Uint8Array(readFileSync(file)), width: MARKER_WIDTH, height: MARKER_HEIGHT };
      }),
    );
  });

  afterAll(() => {
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  /** Saves the file, checks it with qpdf and pdfinfo, renders it and reads each page with `readPage`. */
  async function check(expect: ExpectStatic, blob: Blob, pageSize: string, readPage: (raster: Raster) => string): Promise<string[]> {
    const id = ++fileCount;
    const file = join(dir, `file-${id}.pdf`);
    writeFileSync(file, new Uint8Array(await blob.arrayBuffer()));

    const checked = await run('qpdf', ['--check', file]);
    expect(checked.status, checked.stdout + checked.stderr).toBe(0);
    expect(checked.stdout).toContain('No syntax or stream encoding errors');

    const info = await run('pdfinfo', ['-f', '1', '-l', '1000', file]);
    expect(info.status, info.stderr).toBe(0);
    const pages = Number(/^Pages:\s+(\d+)$/m.exec(info.stdout)?.[1]);
    const sizes = [...info.stdout.matchAll(/^Page\s+\d+ size:\s+(\S+ x \S+) pts/gm)].map((m) => m[1]);
    expect(sizes).toEqual(Array(pages).fill(pageSize));

    const prefix = join(dir, `render-${id}`);
    const rendered = await run('pdftoppm', ['-r', String(RESOLUTION), file, prefix]);
    expect(rendered.status, rendered.stderr).toBe(0);
    const pictures = readdirSync(dir)
      .filter((name) => name.startsWith(`render-${id}-`) && name.endsWith('.ppm'))
      .sort();
    expect(pictures).toHaveLength(pages);
    return pictures.map((name) => readPage(readPpm(join(dir, name))));
  }

  const readSheetSide = (raster: Raster) => `${readHalf(raster, 0, 0.5)}/${readHalf(raster, 0.5, 1)}`;
  const counts = Object.keys(LONG_EDGE_SHEETS).map(Number);

  it.concurrent.for(counts)('plain layout, %i-page file: one upright A4 page per marker, in order', async (n, { expect }) => {
    const pages = await check(expect, imagesToPdf(markers.slice(0, n)), '595.28 x 841.89', (raster) => readHalf(raster, 0, 1));
    expect(pages).toEqual(Array.from({ length: n }, (_, i) => String(i + 1)));
  });

  const printers: BookletPrinter[] = ['duplex-long', 'duplex-short', 'single-front', 'single-back'];
  const directions: ReadingDirection[] = ['ltr', 'rtl'];
  const bookletCases = counts.flatMap((n) =>
    printers.flatMap((printer) => directions.map((direction) => [n, printer, direction, 'a4'] as const)),
  );
  const letterCases = printers.map((printer) => [5, printer, 'rtl', 'letter'] as const);

  it.concurrent.for<readonly [number, BookletPrinter, ReadingDirection, PaperSize]>([...bookletCases, ...letterCases])(
    'booklet, %i pages, %s, %s, %s: halves, turned backs and order as rendered',
    async ([n, printer, direction, paper], { expect }) => {
      const blobs = bookletPdfs(markers.slice(0, n), { printer, direction, paper });
      const size = paper === 'a4' ? '841.89 x 595.28' : '792 x 612';
      const files: string[][] = [];
      for (const blob of blobs) files.push(await check(expect, blob, size, readSheetSide));
      expect(files).toEqual(expectedBookletFiles(n, printer, direction));
    },
  );
});
