// Print sheets to paper and PDF. Both work on a print root: an off-screen
// element holding one "print-sheet" per chosen page. Export rasterises each
// sheet with html2canvas (loaded on first use, it is large) and writes the
// JPEG pictures into a PDF; printing hands the whole web view to the shell's
// print operation, whose print styles let only the print root reach paper.

import { callNativeCommand, isDesktopApp } from '../shell/native';
import { bookletPdfs, type PrintOptions } from './booklet';
import { imagesToPdf, type RenderedSheet } from './pdf-writer';
import { saveFileWithDialog } from './save-files';

export const NO_PAGES_SELECTED = 'No pages selected';
export const COULD_NOT_RENDER = 'Could not render a page';

/** Canvas pixels per CSS pixel of a sheet: a 560 × 760 sheet gives 1120 × 1520. */
export const SHEET_SCALE = 2;
export const JPEG_QUALITY = 0.92;
/** Extra settling time after pictures and fonts, in ms. */
export const PRINT_SETTLE_MS = 150;

const SHEET_BACKGROUND = '#ffffff';

function pictureSettled(img: HTMLImageElement): Promise<void> {
  if (img.complete) return Promise.resolve();
  return new Promise((resolve) => {
    img.addEventListener('load', () => resolve(), { once: true });
    img.addEventListener('error', () => resolve(), { once: true });
  });
}

/**
 * Resolves once every picture under `root` has loaded or failed, the
 * document's fonts are ready and 150 ms more have passed. No time limit.
 */
export async function waitForPrintRender(root: HTMLElement): Promise<void> {
  const pictures = [...root.querySelectorAll('img')];
  // The root sits far off screen, where a lazily loading picture would never
  // start loading and this wait would never end.
  for (const img of pictures) if (img.loading !== 'eager') img.loading = 'eager';
  await Promise.all(pictures.map(pictureSettled));
  if (document.fonts?.ready) await document.fonts.ready;
  await new Promise((resolve) => setTimeout(resolve, PRINT_SETTLE_MS));
}

/** True when `bytes` begin as a JPEG file does (FF D8 FF). */
export function isJpegBytes(bytes: Uint8Array): boolean {
  return bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff;
}

/**
 * The canvas as a rendered sheet of JPEG bytes. An engine may answer a JPEG
 * request with PNG, which the PDF writer would mislabel as JPEG, so only real
 * JPEG bytes pass; anything else fails with "Could not render a page".
 */
export async function encodeSheet(canvas: HTMLCanvasElement): Promise<RenderedSheet> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', JPEG_QUALITY));
  if (!blob || blob.type !== 'image/jpeg') throw new Error(COULD_NOT_RENDER);
  const jpeg = new Uint8Array(await blob.arrayBuffer());
  if (!isJpegBytes(jpeg)) throw new Error(COULD_NOT_RENDER);
  return { jpeg, width: canvas.width, height: canvas.height };
}

type Html2Canvas = (typeof import('html2canvas'))['default'];
let html2canvasLoading: Promise<Html2Canvas> | null = null;

function loadHtml2canvas(): Promise<Html2Canvas> {
  html2canvasLoading ??= import('html2canvas').then((module) => module.default);
  // A failed load (a missing chunk) may succeed when asked again.
  html2canvasLoading.catch(() => (html2canvasLoading = null));
  return html2canvasLoading;
}

/**
 * Whether html2canvas may leave `el` out of the copy of the document it
 * makes for `sheet`: anything that neither holds the sheet, lies in it, nor
 * carries styles. html2canvas copies the whole document for every sheet and
 * waits for every picture in the copy, so without this a notebook's export
 * grew with the square of its pages (each copy held every other sheet).
 */
export function isOutsideSheet(sheet: HTMLElement, el: Element): boolean {
  if (el.contains(sheet) || sheet.contains(el)) return false;
  return !(el.tagName === 'STYLE' || el.tagName === 'LINK' || el.closest('head'));
}

/**
 * Sheets rendered at once. Much of a sheet's time is spent waiting (its
 * copy of the document loading, html2canvas polling for it, the JPEG
 * encoding), which the next sheets' work can fill; more at once only holds
 * more canvases in memory.
 */
export const SHEETS_AT_ONCE = 3;

/**
 * Draws `sheet` on `canvas`, which is sized as html2canvas would size its
 * own. Each run of sheets reuses one canvas: a new canvas for every sheet
 * cost Chromium about as much as drawing the sheet. html2canvas paints the
 * white background over the whole canvas first, so nothing of the last
 * sheet stays.
 */
async function renderSheet(html2canvas: Html2Canvas, sheet: HTMLElement, canvas: HTMLCanvasElement): Promise<RenderedSheet> {
  const box = sheet.getBoundingClientRect();
  const [width, height] = [Math.floor(Math.ceil(box.width) * SHEET_SCALE), Math.floor(Math.ceil(box.height) * SHEET_SCALE)];
  if (canvas.width !== width || canvas.height !== height) Object.assign(canvas, { width, height });
  canvas.getContext('2d')?.setTransform(1, 0, 0, 1, 0, 0);
  // White where the paper is transparent (plain white, or a theme without
  // a paper colour): JPEG has no alpha and readers would show it black.
  const drawn = await html2canvas(sheet, {
    canvas,
    scale: SHEET_SCALE,
    backgroundColor: SHEET_BACKGROUND,
    useCORS: true,
    logging: false,
    ignoreElements: (el) => isOutsideSheet(sheet, el),
  });
  return encodeSheet(drawn);
}

/** Every print sheet under `root`, rasterised, in document order. */
export async function renderPrintSheets(root: HTMLElement): Promise<RenderedSheet[]> {
  const html2canvas = await loadHtml2canvas();
  await waitForPrintRender(root);
  const sheets = [...root.querySelectorAll<HTMLElement>('.print-sheet')];
  if (sheets.length === 0) throw new Error(NO_PAGES_SELECTED);
  const rendered: RenderedSheet[] = new Array(sheets.length);
  let next = 0;
  let failed = false;
  const work = async () => {
    const canvas = document.createElement('canvas');
    while (!failed && next < sheets.length) {
      const i = next++;
      try {
        rendered[i] = await renderSheet(html2canvas, sheets[i], canvas);
      } catch (err) {
        // The first failure ends the export; the others stop taking sheets.
        failed = true;
        throw err;
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(SHEETS_AT_ONCE, sheets.length) }, work));
  return rendered;
}

/** Renders the sheets as one A4 page each and offers "{name}.pdf"; false when cancelled. */
export async function exportPdf(root: HTMLElement, name: string): Promise<boolean> {
  const pdf = imagesToPdf(await renderPrintSheets(root));
  return saveFileWithDialog(pdf, `${name}.pdf`, 'pdf');
}

/** The file names of a booklet of `count` files (one, or two parts). */
export function bookletFileNames(name: string, count: number): string[] {
  if (count === 1) return [`${name} (booklet).pdf`];
  return [`${name} (booklet, part 1 - print this first).pdf`, `${name} (booklet, part 2 - print this second).pdf`];
}

/**
 * Renders the sheets as a booklet and offers its file or files in order;
 * a cancelled Save dialog ends the export with false, offering no more.
 */
export async function exportBookletPdfs(root: HTMLElement, name: string, options: PrintOptions): Promise<boolean> {
  const files = bookletPdfs(await renderPrintSheets(root), options);
  const names = bookletFileNames(name, files.length);
  for (const [i, file] of files.entries()) {
    if (!(await saveFileWithDialog(file, names[i], 'pdf'))) return false;
  }
  return true;
}

/**
 * Prints the web view once the sheets are ready: through the shell's print
 * operation (it answers when the print panel has started), or the browser's.
 */
export async function printPages(root: HTMLElement): Promise<void> {
  await waitForPrintRender(root);
  if (isDesktopApp()) await callNativeCommand('print_webview');
  else window.print();
}
