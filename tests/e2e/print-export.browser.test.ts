// The Print & Export dialog in real Chromium with the shipped stylesheet:
// the sheets are drawn by html2canvas, written by the PDF writer and handed
// over as a download, then checked by real PDF readers (qpdf, pdfinfo,
// pdftoppm).
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import type { Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildFixtureHost, launchChromium, serveWebBuild } from './browser-harness';
import { darkPoints, isDark, onA4, pagePixels, pdfInfo } from './pdf-pages';

const HOST_DIST = resolve('build/print-host');
const SHOTS = resolve('build/screenshots');

let browser: Browser;
let served: { url: string; server: Server };
let page: Page;
let work: string;
const errors: string[] = [];

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  work = mkdtempSync(join(tmpdir(), 'print-export-'));
  await buildFixtureHost('print-host', HOST_DIST);
  served = await serveWebBuild(HOST_DIST);
  browser = await launchChromium();
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
  page = await context.newPage();
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${served.url}index.html`);
  await page.waitForFunction(() => !!(window as any).__print);
}, 180_000);

afterAll(async () => {
  await browser?.close();
  served?.server.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

/** Clicks "Export as PDF" and keeps the downloaded file; answers its name and path. */
async function exportDownloads(count = 1): Promise<{ name: string; path: string }[]> {
  // Each file keeps the place its download event came in: the saves finish in
  // any order, and the order handed over is what the person sees.
  const saves: Promise<{ name: string; path: string }>[] = [];
  const all = new Promise<void>((done) => {
    page.on('download', function onDownload(download) {
      const name = download.suggestedFilename();
      const path = join(work, `${saves.length}-${name}`);
      saves.push(download.saveAs(path).then(() => ({ name, path })));
      if (saves.length === count) {
        page.off('download', onDownload);
        done();
      }
    });
  });
  await page.getByRole('button', { name: 'Export as PDF' }).click();
  await all;
  return Promise.all(saves);
}

const pdfPages = (path: string) => pdfInfo(path).pages;

describe('print and export in Chromium', () => {
  it('exports the whole notebook as a PDF the readers accept, showing text, picture, shape and ink', async () => {
    await page.evaluate(() => (window as any).__print.open(2));
    await page.getByRole('radio', { name: 'Entire notebook (6 pages)' }).check();
    await page.screenshot({ path: `${SHOTS}/print-export-dialog.png` });
    const [file] = await exportDownloads();
    expect(file.name).toBe('Harbour log.pdf');
    await page.getByText('PDF saved.').waitFor();
    execFileSync('qpdf', ['--check', file.path]);
    const info = execFileSync('pdfinfo', [file.path], { encoding: 'utf8' });
    expect(info).toMatch(/Pages:\s+6\b/);
    expect(info).toMatch(/Page size:\s+595\.28 x 841\.89 pts \(A4\)/);

    execFileSync('pdftoppm', ['-png', '-r', '40', file.path, join(SHOTS, 'print-export-page')]);
    const picture = pagePixels(file.path, 2).at(...onA4(400, 475));
    expect(picture[2]).toBeGreaterThan(200);
    expect(picture[0] + picture[1]).toBeLessThan(120);
    // The rectangle's red outline crosses the row through its middle at its left edge.
    const shape = pagePixels(file.path, 3);
    const [left, middle] = onA4(80, 360);
    const row = Array.from({ length: 9 }, (_, i) => shape.at(left - 4 + i, middle));
    expect(row.some(([r, g, b]) => r > 150 && g < 90 && b < 90)).toBe(true);
    expect(isDark(pagePixels(file.path, 4).at(...onA4(280, 380)))).toBe(true);
    expect(darkPoints(pagePixels(file.path, 1))).toBeGreaterThan(500);
    expect(darkPoints(pagePixels(file.path, 6))).toBeLessThan(50);
    expect(errors).toEqual([]);
  });

  it('draws plain white sheets white, not black', async () => {
    await page.getByRole('checkbox', { name: /Plain white/ }).check();
    await page.getByRole('textbox', { name: 'Custom pages' }).fill('6');
    const [file] = await exportDownloads();
    expect(pdfPages(file.path)).toBe(1);
    const p = pagePixels(file.path, 1);
    for (const [x, y] of [onA4(10, 10), onA4(280, 380), onA4(550, 700)]) expect(p.at(x, y)).toEqual([255, 255, 255]);
    await page.getByRole('checkbox', { name: /Plain white/ }).uncheck();
  });

  it.each([
    ['duplex-long', ['Harbour log (booklet).pdf'], [4]],
    [
      'single-front',
      ['Harbour log (booklet, part 1 - print this first).pdf', 'Harbour log (booklet, part 2 - print this second).pdf'],
      [2, 2],
    ],
  ])(
    'makes a booklet of 5 pages for the printer %s',
    async (printer, names, counts) => {
      await page.getByRole('textbox', { name: 'Custom pages' }).fill('1-5');
      await page.getByRole('checkbox', { name: /Booklet/ }).check();
      await page.getByRole('combobox', { name: 'My printer' }).selectOption(printer);
      await page.screenshot({ path: `${SHOTS}/print-export-booklet-${printer}.png` });
      const files = await exportDownloads(names.length);
      expect(files.map((f) => f.name)).toEqual(names);
      expect(files.map((f) => pdfPages(f.path))).toEqual(counts);
      for (const f of files) execFileSync('qpdf', ['--check', f.path]);
      await page.getByRole('checkbox', { name: /Booklet/ }).uncheck();
    },
    60_000,
  );

  it('renders a sheet without a paper colour on white', async () => {
    const [r, g, b] = await page.evaluate(() => (window as any).__print.transparentSheetCorner());
    expect(Math.min(r, g, b)).toBeGreaterThan(245);
  });

  it('lets a lazily loading picture in the print root finish the wait', async () => {
    expect(await page.evaluate(() => (window as any).__print.lazyPictureSettles())).toBe(true);
  });
});
