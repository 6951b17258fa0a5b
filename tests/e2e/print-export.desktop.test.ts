// Print & Export in the real app window and engine (WebKitGTK), used as a
// person would: a notebook written from the shelf, "Print / PDF" in its
// bottom bar, the PDF saved through the real GTK Save dialog and checked by
// real PDF readers, and "Print…" through the shell's print operation to the
// GTK print dialog's file printer. A stored notebook with a picture, a shape
// and ink is exported whole and as booklets for every printer and reading
// direction, and the PDFs' pixels are checked where those objects lie.
// Screenshots of the dialogs go to build/screenshots/ for a look.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Person, SHOTS } from './desktop-person';
import {
  DesktopSession,
  ensureWindowManager,
  makeHome,
  png,
  seedDatabase,
  shownWindowTitles,
  shownWindows,
  sleep,
  waitForDialog,
  waitUntil,
  x,
} from './desktop-harness';
import { answerSaveDialog, cancelSaveDialog } from './gtk-chooser';
import { darkPoints, isDark, onA4, pagePixels, pdfInfo, pdfPages } from './pdf-pages';

const KEY = { Enter: '\uE007', Right: '\uE014', Escape: '\uE00C' } as const;

const home = makeHome();
// The GTK file printer writes to the documents folder unless told otherwise.
const documents = join(home.dir, 'documents');
const saves = join(home.dir, 'saved pdfs');
/**
 * A stored six-page notebook: text on pages 1 and 5, a blue picture on page
 * 2, a red rectangle on page 3, a black ink stroke on page 4 and nothing on
 * page 6. Boxes are in page units, which are the sheet's CSS pixels.
 */
const tideTables = {
  id: 'tide-tables',
  title: 'Tide tables',
  owner: '',
  startDate: '2026-03-01',
  theme: 'classic',
  createdAt: 1,
  updatedAt: 1,
};
const PICTURE = { x: 300, y: 400, width: 200, height: 150 };
const SHAPE = { x: 80, y: 300, width: 200, height: 120 };
// The drawing layer is twice the page's size: this stroke runs from (50, 370) to (510, 390).
const INK_AT = { x: 400, y: 380 };
const tidePages = Array.from({ length: 6 }, (_, i) => ({
  id: `tide-p${i + 1}`,
  notebookId: tideTables.id,
  pageNumber: i + 1,
  title: '',
  date: '2026-03-01',
  contentHTML: i === 0 || i === 4 ? '<p>High water at the harbour mouth came an hour late today.</p>'.repeat(4) : '',
  images: i === 1 ? [{ id: 'blue', blob: png(200, 150, [], '#0000ff'), ...PICTURE, rotation: 0 }] : [],
  shapes: i === 2 ? [{ id: 'red', kind: 'rectangle', ...SHAPE, rotation: 0, color: '#d02020', wrap: false }] : [],
  ink: i === 3 ? png(1120, 1520, [[100, 740, 920, 40, '#000000']]) : null,
  tags: [],
  bookmarked: false,
  createdAt: 1,
  updatedAt: 1,
}));
let session: DesktopSession | undefined;
let person: Person;
let wm: ReturnType<typeof ensureWindowManager> = null;

beforeAll(async () => {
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
  await seedDatabase(session, [tideTables], tidePages);
  await session.run('location.reload();');
  await session.waitFor(`[...document.querySelectorAll('.shelf .mini-cover-title')].some((t) => t.textContent === 'Tide tables')`);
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
  // The first dialog opens once every sheet is drawn, which takes a while on a busy machine.
  await answerSaveDialog({ path }, { timeoutMs: 60_000, shot: join(SHOTS, 'desktop-print-export-save.png') });
}

/** Answers the open GTK Save dialog in `folder`, keeping the file name the app proposed, and waits until it is gone. */
async function saveIn(folder: string): Promise<void> {
  const { dialog } = await answerSaveDialog({ folder }, { timeoutMs: 60_000 });
  try {
    await waitUntil('the Save dialog to close', () => !shownWindows('Save').includes(dialog), 15_000);
  } catch {
    // What the dialog shows says why: a message over it, or its list open.
    x('import', '-window', 'root', join(SHOTS, 'desktop-print-export-save-stayed.png'));
    throw new Error(`the Save dialog stayed open (see desktop-print-export-save-stayed.png; windows: ${shownWindowTitles().join(', ')})`);
  }
}

/** Points of a grid over the box (x0, y0)–(x1, y1) of a rendered page whose colour is not paper white. */
function notWhite(pixels: ReturnType<typeof pagePixels>, x0: number, y0: number, x1: number, y1: number): number {
  let n = 0;
  for (let y = Math.round(y0); y < y1; y += 8) for (let x = Math.round(x0); x < x1; x += 8) if (Math.min(...pixels.at(x, y)) < 235) n++;
  return n;
}

describe('Print & Export in the app window', () => {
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
    await cancelSaveDialog();
    expect(await panelLines()).toEqual([COUNT_LINE]);
    expect(readdirSync(saves)).toEqual(before);
  });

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
    // The file shows before the printer has written all of it.
    const end = Date.now() + 60_000;
    while (pdfPages(out) === 0 && Date.now() < end) await sleep(200);
    expect(pdfInfo(out).pages).toBe(4);
    // The sheets reach the paper, one a page, and nothing of the window around them.
    const printed = execFileSync('pdftotext', ['-layout', out, '-'], { encoding: 'utf8' }).split('\f');
    expect([1, 2, 3, 4].map((n) => printed[n - 1].includes(`Page ${n}: the tide`))).toEqual([true, true, true, true]);
    expect(printed.join('')).not.toMatch(/Export as PDF|Print \/ PDF/);
    execFileSync('pdftoppm', ['-png', '-r', '40', '-f', '1', '-l', '1', out, join(SHOTS, 'desktop-printed-page')]);
    expect(await panelLines()).toEqual([COUNT_LINE]);
  });
  it('exports a stored notebook with a picture, a shape and ink, each where the page has it', async () => {
    await person.press(KEY.Escape);
    await session!.waitFor(`!document.querySelector('.print-export')`);
    await person.click(person.css('.top-bar .link-btn'));
    await person.click(person.css('.cover-stage .back'));
    await person.click(
      person.xpath(
        `//button[contains(@class, 'mini-cover')][.//*[contains(@class, 'mini-cover-title') and normalize-space()='Tide tables']]`,
      ),
    );
    await person.click(person.css('.cover-open'));
    await settled('Page 1–2 / 6');

    await person.click(person.button('Print / PDF'));
    await person.click(person.button('Entire notebook (6 pages)', '', 'label'));
    await session!.waitFor(`document.querySelectorAll('.print-root .print-sheet').length === 6`);
    await person.click(person.button('Export as PDF'));
    await saveIn(saves);
    expect((await panelLines()).at(-1)).toBe('PDF saved.');

    const file = join(saves, 'Tide tables.pdf');
    execFileSync('qpdf', ['--check', file]);
    expect(pdfInfo(file)).toEqual({ pages: 6, size: '595.28 x 841.89' });
    execFileSync('pdftoppm', ['-png', '-r', '50', '-f', '2', '-l', '4', file, join(SHOTS, 'desktop-print-export-objects')]);
    const pages = [1, 2, 3, 4, 5, 6].map((n) => pagePixels(file, n));
    const isBlue = ([r, g, b]: number[]) => b > 200 && r + g < 120;
    const isRed = ([r, g, b]: number[]) => r > 150 && g < 90 && b < 90;
    // Each object shows on its own page, and at its place on no other.
    const picture = onA4(PICTURE.x + PICTURE.width / 2, PICTURE.y + PICTURE.height / 2);
    expect(pages.map((p) => isBlue(p.at(...picture)))).toEqual([false, true, false, false, false, false]);
    // The rectangle's outline crosses the row through its middle at its left edge.
    const [left, middle] = onA4(SHAPE.x, SHAPE.y + SHAPE.height / 2);
    const outlineRow = (p: (typeof pages)[number]) => Array.from({ length: 9 }, (_, i) => p.at(left - 4 + i, middle)).some(isRed);
    expect(pages.map(outlineRow)).toEqual([false, false, true, false, false, false]);
    const ink = onA4(INK_AT.x, INK_AT.y);
    expect(pages.map((p) => isDark(p.at(...ink)))).toEqual([false, false, false, true, false, false]);
    // Written lines on pages 1 and 5, none on the empty page 6.
    expect([0, 4].map((i) => darkPoints(pages[i]) > 500)).toEqual([true, true]);
    expect(darkPoints(pages[5])).toBeLessThan(50);
  }, 120_000);

  // Every printer and reading direction, the paper sizes taken in turn.
  const ONE = ['Tide tables (booklet).pdf'];
  const TWO = ['Tide tables (booklet, part 1 - print this first).pdf', 'Tide tables (booklet, part 2 - print this second).pdf'];
  it.each([
    ['duplex-long', 'ltr', 'a4', ONE],
    ['duplex-long', 'rtl', 'letter', ONE],
    ['duplex-short', 'ltr', 'letter', ONE],
    ['duplex-short', 'rtl', 'a4', ONE],
    ['single-front', 'ltr', 'a4', TWO],
    ['single-front', 'rtl', 'letter', TWO],
    ['single-back', 'ltr', 'letter', TWO],
    ['single-back', 'rtl', 'a4', TWO],
  ])(
    'saves a booklet of 5 pages for the printer %s, direction %s, on %s',
    async (printer, direction, paper, names) => {
      await person.type(person.css('.print-export .list-input'), '1-5', true);
      const booklet = `//label[contains(., 'Booklet:')]/input`;
      if (
        !(await session!.run<boolean>(`return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.checked;`, booklet))
      ) {
        await person.click(person.xpath(booklet));
      }
      for (const [name, value] of [
        ['My printer', printer],
        ['Reading direction', direction],
        ['Paper size', paper],
      ]) {
        await person.click(person.css(`.booklet-options select[aria-label="${name}"] option[value="${value}"]`));
      }
      await session!.waitFor(
        `[...document.querySelectorAll('.booklet-options select')].map((s) => s.value).join() === ${JSON.stringify([printer, direction, paper].join())}`,
      );

      const folder = join(saves, `booklet ${printer} ${direction}`);
      mkdirSync(folder);
      await person.click(person.button('Export as PDF'));
      for (const _ of names) await saveIn(folder);
      expect((await panelLines()).at(-1)).toBe(names.length === 1 ? 'PDF saved.' : 'Both PDFs saved. Print part 1 first.');
      expect(readdirSync(folder).sort()).toEqual([...names].sort());
      if (printer === 'single-front' && direction === 'ltr') await person.shot('desktop-print-export-booklet');

      // 5 pages fill two sheets: one file of both sides, or the backs then the fronts.
      const [W, H] = paper === 'a4' ? [841.89, 595.28] : [792, 612];
      const files = names.map((n) => join(folder, n));
      for (const f of files) execFileSync('qpdf', ['--check', f]);
      expect(files.map(pdfInfo)).toEqual(files.map(() => ({ pages: names.length === 1 ? 4 : 2, size: `${W} x ${H}` })));
      // The first sheet's front is a blank half beside page 1; the direction says which half is blank.
      const front = pagePixels(files.at(-1)!, 1);
      const halves = [notWhite(front, 20, 20, W / 2 - 20, H - 20), notWhite(front, W / 2 + 20, 20, W - 20, H - 20)];
      const [blank, first] = direction === 'ltr' ? halves : [halves[1], halves[0]];
      expect(blank).toBe(0);
      expect(first).toBeGreaterThan(1000);
      if (printer === 'duplex-long' && direction === 'ltr') {
        execFileSync('pdftoppm', ['-png', '-r', '40', '-f', '1', '-l', '1', files[0], join(SHOTS, 'desktop-print-export-booklet-sheet')]);
      }
    },
    90_000,
  );
});
