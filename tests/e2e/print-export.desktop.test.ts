// Print & Export in the real app window and engine (WebKitGTK), used as a
// person would: a notebook written from the shelf, "Print / PDF" in its
// bottom bar, the PDF saved through the real GTK Save dialog and checked by
// real PDF readers, and "Print…" through the shell's print operation to the
// GTK print dialog's file printer. Screenshots of the dialogs go to
// build/screenshots/ for a look.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Person, SHOTS } from './desktop-person';
import { BINARY, DesktopSession, ensureWindowManager, makeHome, sleep, waitForDialog, x } from './desktop-harness';

const KEY = { Enter: '\uE007', Right: '\uE014' } as const;
const haveApp = existsSync(BINARY) && !!process.env.DISPLAY;

const home = makeHome();
// The GTK file printer writes to the documents folder unless told otherwise.
const documents = join(home.dir, 'documents');
const saves = join(home.dir, 'saved pdfs');
let session: DesktopSession | undefined;
let person: Person;
let wm: ReturnType<typeof ensureWindowManager> = null;

beforeAll(async () => {
  if (!haveApp) return;
  mkdirSync(SHOTS, { recursive: true });
  mkdirSync(join(home.dir, 'config'), { recursive: true });
  mkdirSync(documents);
  mkdirSync(saves);
  writeFileSync(join(home.dir, 'config', 'user-dirs.dirs'), `XDG_DOCUMENTS_DIR="${documents}"\n`);
  wm = ensureWindowManager();
  session = await DesktopSession.start(home.env);
  person = new Person(session);
  await session.command('POST', '/window/rect', { width: 1280, height: 900 }).catch(() => undefined);
  await session.waitFor(`!!document.querySelector('.home')`);
}, 120_000);

afterAll(async () => {
  await session?.close();
  wm?.kill();
  home.remove();
});

/** The spread shown, with no turn running and everything saved. */
const settled = (info: string) =>
  session!.waitFor(
    `document.querySelector('.page-info')?.textContent === ${JSON.stringify(info)} && !document.querySelector('.flipper') &&
     document.querySelectorAll('.half .ProseMirror').length === 2 && document.querySelector('.save-state')?.textContent === 'Saved'`,
  );

/** Writes a few lines on both pages of the spread shown. */
async function writeSpread(first: number): Promise<void> {
  for (const [side, n] of [
    ['left', first],
    ['right', first + 1],
  ] as const) {
    await person.type(person.css(`.half.${side} .ProseMirror`), `Page ${n}: the tide came in over the harbour wall.${KEY.Enter}`.repeat(2));
  }
}

/** The dialog's lines of text, once no export or print is running. */
const panelLines = async () => {
  await session!.waitFor(`![...document.querySelectorAll('.print-export button')].some((b) => b.textContent === 'Working…')`, 60_000);
  return session!.run<string[]>(`return [...document.querySelectorAll('.print-export p')].map((p) => p.textContent);`);
};
const COUNT_LINE = '4 pages selected. Enable “Background graphics” in the print dialog to keep paper and lines.';

const pdfInfo = (file: string) => {
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  return { pages: Number(/Pages:\s+(\d+)/.exec(info)![1]), size: /Page size:\s+(.*?) pts/.exec(info)![1] };
};

/**
 * Pixels darker than mid grey on page 1 (at 72 dpi) in its top and bottom
 * thirds, between the spine's shade and the margin line: the top holds the
 * written lines, the bottom only paper and its ruling.
 */
function darkPixels(file: string): { top: number; bottom: number } {
  const pgm = execFileSync('pdftoppm', ['-r', '72', '-f', '1', '-l', '1', '-gray', file], { maxBuffer: 1 << 24 });
  // A binary PGM: "P5\nW H\n255\n" then one byte a pixel.
  const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.subarray(0, 40).toString('latin1'))!;
  const [width, height] = [Number(header[1]), Number(header[2])];
  const pixels = pgm.subarray(header[0].length);
  const count = (fromRow: number, toRow: number) => {
    let n = 0;
    for (let y = fromRow; y < toRow; y++) {
      for (let x = Math.round(width * 0.15); x < Math.round(width * 0.85); x++) if (pixels[y * width + x] < 128) n++;
    }
    return n;
  };
  return { top: count(0, Math.round(height / 3)), bottom: count(Math.round((height * 2) / 3), height) };
}

/** Answers the open GTK Save dialog with `path`, typed as a person would. */
async function answerSave(path: string): Promise<void> {
  const dialog = await waitForDialog('Save');
  x('import', '-window', 'root', join(SHOTS, 'desktop-print-export-save.png'));
  x('xdotool', 'windowactivate', '--sync', dialog);
  x('xdotool', 'key', '--clearmodifiers', 'ctrl+a');
  x('xdotool', 'type', '--delay', '20', path);
  x('xdotool', 'key', '--clearmodifiers', 'Return');
}

describe.skipIf(!haveApp)('Print & Export in the app window', () => {
  it('exports a written notebook through the Save dialog as a PDF that readers accept', async () => {
    await person.click(person.css('.mini-cover.new'));
    await person.type(person.css('.modal input'), 'Harbour log' + KEY.Enter);
    await person.click(person.css('.cover-open'));
    await settled('Page 1–2 / 2');
    await writeSpread(1);
    await settled('Page 1–2 / 2');
    // Turning past the last spread adds two pages.
    await person.click(person.css('.page-info'));
    await person.press(KEY.Right);
    await settled('Page 3–4 / 4');
    await writeSpread(3);
    await settled('Page 3–4 / 4');

    await person.click(person.button('Print / PDF'));
    await person.click(person.button('Entire notebook (4 pages)', '', 'label'));
    await session!.waitFor(`document.querySelectorAll('.print-root .print-sheet').length === 4`);
    await person.shot('desktop-print-export-dialog');
    await person.click(person.button('Export as PDF'));
    await answerSave(join(saves, 'Harbour log'));
    expect(await panelLines()).toEqual([COUNT_LINE, 'PDF saved.']);

    const file = join(saves, 'Harbour log.pdf');
    execFileSync('qpdf', ['--check', file]);
    expect(pdfInfo(file)).toEqual({ pages: 4, size: '595.28 x 841.89' });
    execFileSync('pdftoppm', ['-png', '-r', '40', '-f', '1', '-l', '1', file, join(SHOTS, 'desktop-print-export-page')]);
    const dark = darkPixels(file);
    expect(dark.top).toBeGreaterThan(500);
    expect(dark.bottom).toBeLessThan(dark.top / 20);
  }, 240_000);

  it('writes nothing and shows no success when the Save dialog is cancelled', async () => {
    const before = readdirSync(saves);
    await person.click(person.button('Export as PDF'));
    const dialog = await waitForDialog('Save');
    x('xdotool', 'windowactivate', '--sync', dialog);
    x('xdotool', 'key', '--clearmodifiers', 'Escape');
    expect(await panelLines()).toEqual([COUNT_LINE]);
    expect(readdirSync(saves)).toEqual(before);
  }, 60_000);

  it('prints the chosen sheets through the print dialog, one printed page a sheet', async () => {
    await person.click(person.button('Print…'));
    const dialog = await waitForDialog('Print');
    // The file printer, the only one without a print server, is not chosen at first.
    x('xdotool', 'windowactivate', '--sync', dialog);
    x('xdotool', 'key', '--clearmodifiers', 'Down');
    await sleep(500);
    x('import', '-window', 'root', join(SHOTS, 'desktop-print-dialog.png'));
    x('xdotool', 'key', '--clearmodifiers', 'Return');
    const out = join(documents, 'output.pdf');
    const end = Date.now() + 60_000;
    while (!existsSync(out) && Date.now() < end) await sleep(200);
    expect(pdfInfo(out).pages).toBe(4);
    // The sheets reach the paper, one a page, and nothing of the window around them.
    const printed = execFileSync('pdftotext', ['-layout', out, '-'], { encoding: 'utf8' }).split('\f');
    expect([1, 2, 3, 4].map((n) => printed[n - 1].includes(`Page ${n}: the tide`))).toEqual([true, true, true, true]);
    expect(printed.join('')).not.toMatch(/Export as PDF|Print \/ PDF/);
    execFileSync('pdftoppm', ['-png', '-r', '40', '-f', '1', '-l', '1', out, join(SHOTS, 'desktop-printed-page')]);
    expect(await panelLines()).toEqual([COUNT_LINE]);
  }, 90_000);
});
