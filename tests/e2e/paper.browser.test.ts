// Ruled paper, print sheets, the page turn and pictures in the text, measured
// in real Chromium: the fixture page renders the app's own components and
// stylesheets, served by Vite from tests/e2e/fixtures/paper.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Browser, Page as Tab } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import react from '@vitejs/plugin-react';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './browser-harness';
import type { Notebook, Page } from '../../web/data/records';
import { bodyMetrics, rulePositions } from '../../web/editor/page-geometry';

let browser: Browser;
let vite: ViteDevServer;
let tab: Tab;
const out = mkdtempSync(join(tmpdir(), 'quillet-paper-'));

type Fx = Record<string, (...args: never[]) => unknown>;

beforeAll(async () => {
  vite = await createServer({
    configFile: false,
    root: 'tests/e2e/fixtures/paper',
    plugins: [react()],
    logLevel: 'error',
    server: { host: '127.0.0.1', port: 0 },
    // Keep Vite's dependency cache out of the fixture folder.
    cacheDir: resolve('node_modules/.vite-paper-fixture'),
  });
  await vite.listen();
  browser = await launchChromium();
  tab = await browser.newPage({ viewport: { width: 1300, height: 900 } });
  const errors: string[] = [];
  tab.on('pageerror', (e) => errors.push(e.message));
  await tab.goto(vite.resolvedUrls!.local[0]);
  await tab.waitForFunction(() => 'fx' in window, null, { timeout: 30_000 });
  expect(errors).toEqual([]);
});

afterAll(async () => {
  await browser?.close();
  await vite?.close();
});

function call<T>(name: string, ...args: unknown[]): Promise<T> {
  return tab.evaluate(
    ([n, a]) => ((window as unknown as { fx: Fx }).fx[n as string] as (...x: unknown[]) => unknown)(...(a as unknown[])),
    [name, args] as const,
  ) as Promise<T>;
}

function notebook(over: Partial<Notebook> = {}): Notebook {
  return { id: 'n1', title: 'N', owner: '', startDate: '', theme: 'classic', createdAt: 1, updatedAt: 1, ...over };
}

function page(n: number, over: Partial<Page> = {}): Page {
  return {
    id: `p${n}`,
    notebookId: 'n1',
    pageNumber: n,
    title: '',
    date: '',
    contentHTML: '<p>One line of text on the paper</p>',
    images: [],
    shapes: [],
    ink: null,
    tags: [],
    bookmarked: false,
    showDate: false,
    showTitle: false,
    showTags: false,
    createdAt: 1,
    updatedAt: 1,
    ...over,
  };
}

const TEXT =
  '<p>First line sits on the paper.</p><p></p>' +
  '<p>A <span style="font-size: 24px">large</span> and a <span style="font-family: serif; font-size: 11px">small</span> word.</p>' +
  '<h1>Heading one</h1><h2>Heading two</h2><h3>Heading three</h3>' +
  '<ul><li><p>a list item</p></li></ul><p>Last <mark data-highlight="#fff176" style="background-color: #fff176">highlighted</mark>.</p>';

interface Measured {
  body: { top: number; bottom: number; left: number; right: number };
  rules: number[];
  marginLeft: number;
  marginRight: number;
  blocks: { tag: string; top: number; height: number }[];
  tags: { top: number; bottom: number } | null;
}

function measure(): Promise<Measured> {
  return tab.evaluate(() => {
    const pageEl = document.querySelector('.page') as HTMLElement;
    const origin = pageEl.getBoundingClientRect();
    const rel = (r: DOMRect) => ({
      top: r.top - origin.top,
      bottom: r.bottom - origin.top,
      left: r.left - origin.left,
      right: r.right - origin.left,
    });
    const body = rel(pageEl.querySelector('.page-body')!.getBoundingClientRect());
    const rules = [...pageEl.querySelectorAll('.rule')].map((r) => rel(r.getBoundingClientRect()).top);
    const left = pageEl.querySelector('.margin-rule.left');
    const right = pageEl.querySelector('.margin-rule.right');
    const blocks = [...pageEl.querySelectorAll('.ProseMirror > *')].map((b) => {
      const r = rel(b.getBoundingClientRect());
      return { tag: b.tagName, top: r.top, height: r.bottom - r.top };
    });
    const tagsEl = pageEl.querySelector('.page-tags-row');
    return {
      body,
      rules,
      marginLeft: left ? rel(left.getBoundingClientRect()).left : NaN,
      marginRight: right ? rel(right.getBoundingClientRect()).right : NaN,
      blocks,
      tags: tagsEl ? rel(tagsEl.getBoundingClientRect()) : null,
    };
  });
}

// Chromium lays boxes out in 1/64 px; fractional line units land within that.
const near = (a: number, b: number) => expect(Math.abs(a - b)).toBeLessThan(0.05);

describe('ruled paper', () => {
  it.each([
    [1, 0],
    [0.85, 0],
    [1.25, 0],
    [1, 24],
    [1, -16],
    [0.85, 24],
    [1.25, -16],
  ])('at spacing %s and inset %s the text sits on the rules', async (spacing, inset) => {
    await call('showPage', notebook({ lineSpacing: spacing, marginInset: inset }), page(2, { contentHTML: TEXT }));
    const m = await measure();
    const unit = 32 * spacing;
    const metrics = bodyMetrics(unit);
    near(m.body.top, metrics.top);
    near(m.body.bottom, 760 - metrics.bottom);
    near(m.body.left, 64 + inset);
    near(m.body.right, 560 - 44 - inset);
    near(m.marginLeft, 52 + inset);
    near(m.marginRight, 560 - 32 - inset);
    expect(m.rules).toHaveLength(metrics.rows);
    m.rules.forEach((y, i) => near(y, rulePositions(unit)[i]));
    // Every block is a whole number of line units high and starts on a row.
    for (const b of m.blocks) {
      const rowsDown = (b.top - metrics.top) / unit;
      near(rowsDown, Math.round(rowsDown));
      near(b.height / unit, Math.round(b.height / unit));
    }
    // One line each, the empty paragraph and the one with sized spans included.
    expect(m.blocks.map((b) => Math.round(b.height / unit))).toEqual([1, 1, 1, 1, 1, 1, 1, 1]);
    near(m.blocks[1].height, unit);
    near(m.blocks[2].height, unit);
  });

  it('with tags shown the body ends one line higher and the tags row fills that line', async () => {
    await call('showPage', notebook(), page(2, { tags: ['travel'], showTags: true }));
    const m = await measure();
    near(m.body.top, 37);
    near(m.body.bottom, 677);
    expect(m.tags).not.toBeNull();
    near(m.tags!.top, 677);
    near(m.tags!.bottom, 709);
  });

  it('a plain page is white without grain, shade or rules', async () => {
    await call('showPage', notebook(), page(2), true);
    const look = await tab.evaluate(() => {
      const p = document.querySelector('.page')!;
      return {
        bg: getComputedStyle(p).backgroundColor,
        grain: getComputedStyle(p, '::before').display,
        shade: getComputedStyle(p.querySelector('.page-shade')!).display,
        rules: p.querySelectorAll('.paper-lines, .rule, .margin-rule').length,
      };
    });
    expect(look).toEqual({ bg: 'rgb(255, 255, 255)', grain: 'none', shade: 'none', rules: 0 });
  });

  it('looks like ruled paper with text on it: every part shown, inside the page, none over another', async () => {
    await call(
      'showPage',
      notebook({ theme: 'classic' }),
      page(2, {
        contentHTML: TEXT,
        date: '2024-03-07',
        showDate: true,
        title: 'A day out',
        showTitle: true,
        tags: ['travel', 'notes'],
        showTags: true,
        bookmarked: true,
      }),
    );
    const file = join(out, 'paper.png');
    const png = await tab.locator('.page').screenshot({ path: file });
    process.stdout.write(`paper screenshot: ${file}\n`);
    // PNG signature, then the IHDR width and height: the whole 560 × 760 sheet.
    expect(png.subarray(1, 4).toString('latin1')).toBe('PNG');
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([560, 760]);
    const parts = await tab.evaluate(() => {
      const pageEl = document.querySelector('.page')!;
      const o = pageEl.getBoundingClientRect();
      const box = (sel: string) => {
        const el = pageEl.querySelector(sel) as HTMLElement | null;
        if (!el) return null;
        const r = el.getBoundingClientRect();
        return { top: r.top - o.top, bottom: r.bottom - o.top, left: r.left - o.left, right: r.right - o.left, text: el.innerText };
      };
      return {
        date: box('.page-date'),
        title: box('.page-title-static'),
        text: box('.ProseMirror > p'),
        tags: box('.page-tags-static'),
        number: box('.page-number'),
        ribbon: box('.ribbon'),
      };
    });
    for (const [name, b] of Object.entries(parts)) {
      expect(b, name).not.toBeNull();
      expect(b!.bottom - b!.top, `${name} has height`).toBeGreaterThan(0);
      // The ribbon hangs from above the top edge; only its end has to show on the page.
      const top = name === 'ribbon' ? b!.bottom - 1 : b!.top;
      expect(top >= 0 && b!.left >= 0 && b!.bottom <= 760 && b!.right <= 560, `${name} inside the page`).toBe(true);
    }
    expect(parts.title!.text).toBe('A day out');
    expect(parts.tags!.text).toBe('travel, notes');
    // Date, title, first line of text and the tags row follow each other down the page.
    const rows = [parts.date!, parts.title!, parts.text!, parts.tags!];
    for (let i = 1; i < rows.length; i++) expect(rows[i].top).toBeGreaterThanOrEqual(rows[i - 1].bottom - 0.05);
  });
});

async function printedPages(groups: { notebook: Notebook; pages: Page[] }[], name: string, notice?: string): Promise<number> {
  await call('showPrint', groups, notice);
  const pdf = await tab.pdf({ printBackground: true });
  const file = join(out, `${name}.pdf`);
  writeFileSync(file, pdf);
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  const pages = Number(/^Pages:\s+(\d+)/m.exec(info)![1]);
  // Every printed page holds one sheet's text and nothing of the screen around it.
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  expect(text).not.toContain('must not print');
  expect(text.split('\f').filter((t) => t.includes('One line of text on the paper'))).toHaveLength(pages);
  return pages;
}

/** Two notebooks to print, the last one without pages. */
const EMPTY_LAST = [
  { notebook: notebook(), pages: [page(1), page(2), page(3)] },
  { notebook: notebook({ id: 'n2', theme: 'ocean' }), pages: [] },
];

describe('print', () => {
  it('prints three sheets on exactly three pages', async () => {
    expect(await printedPages([{ notebook: notebook(), pages: [page(1), page(2), page(3)] }], 'three')).toBe(3);
  });

  it('prints 3 + 2 sheets of two notebooks on five pages', async () => {
    const groups = [
      { notebook: notebook(), pages: [page(1), page(2), page(3)] },
      { notebook: notebook({ id: 'n2', theme: 'ocean' }), pages: [page(1, { id: 'q1' }), page(2, { id: 'q2' })] },
    ];
    expect(await printedPages(groups, 'five')).toBe(5);
  });

  it('prints 3 + 0 sheets on three pages, without the notice standing beside the screen', async () => {
    expect(await printedPages(EMPTY_LAST, 'empty-last', 'A notice that must not print')).toBe(3);
  });

  it('keeps the print root out of view on screen, and hides the rest and the shade in print', async () => {
    await call('showPrint', [{ notebook: notebook(), pages: [page(1, { bookmarked: true })] }]);
    const screen = await tab.evaluate(() => {
      const sheet = document.querySelector('.print-sheet')!;
      return {
        left: sheet.getBoundingClientRect().left,
        size: [sheet.getBoundingClientRect().width, sheet.getBoundingClientRect().height],
        ribbon: getComputedStyle(sheet.querySelector('.ribbon')!).display,
        grain: getComputedStyle(sheet.querySelector('.page')!, '::before').display,
        shade: getComputedStyle(sheet.querySelector('.page-shade')!).display,
      };
    });
    expect(screen).toEqual({ left: -99999, size: [560, 760], ribbon: 'none', grain: 'none', shade: 'block' });
    await tab.emulateMedia({ media: 'print' });
    const print = await tab.evaluate(() => {
      const sheet = document.querySelector('.print-sheet')!;
      const style = getComputedStyle(sheet);
      return {
        shelf: getComputedStyle(document.querySelector('.shelf')!).display,
        dialog: getComputedStyle(document.querySelector('.modal-backdrop')!).display,
        shade: getComputedStyle(sheet.querySelector('.page-shade')!).display,
        zoom: style.zoom,
        adjust: style.printColorAdjust,
        width: sheet.getBoundingClientRect().width,
      };
    });
    await tab.emulateMedia({ media: 'screen' });
    expect(print).toEqual({ shelf: 'none', dialog: 'none', shade: 'none', zoom: '1.35', adjust: 'exact', width: 756 });
  });
});

/** The print page as Chromium has it (styles inlined by Vite), printed again by WebKitGTK. */
async function webkitPrintedPages(groups: { notebook: Notebook; pages: Page[] }[], name: string, notice?: string): Promise<number> {
  await call('showPrint', groups, notice);
  const html = (await tab.content()).replace(/<script\b[^>]*>[\s\S]*?<\/script>/gi, '');
  const input = join(out, `${name}.html`);
  const pdf = join(out, `${name}-webkit.pdf`);
  writeFileSync(input, html);
  execFileSync('xvfb-run', ['-a', webkitPrinter, input, pdf], {
    env: { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
    timeout: 60_000,
  });
  const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
  const pages = Number(/^Pages:\s+(\d+)/m.exec(info)![1]);
  const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
  expect(text).not.toContain('must not print');
  expect(text.split('\f').filter((t) => t.includes('One line of text on the paper'))).toHaveLength(pages);
  return pages;
}

const webkitPrinter = join(out, 'webkit-print-to-file');

describe('print in WebKitGTK', () => {
  beforeAll(() => {
    const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim().split(/\s+/);
    execFileSync('cc', ['-O1', '-o', webkitPrinter, resolve('tests/e2e/webkit-print-to-file.c'), ...flags]);
  });

  it('prints three sheets on three pages and 3 + 2 sheets of two notebooks on five', async () => {
    expect(await webkitPrintedPages([{ notebook: notebook(), pages: [page(1), page(2), page(3)] }], 'three')).toBe(3);
    const groups = [
      { notebook: notebook(), pages: [page(1), page(2), page(3)] },
      { notebook: notebook({ id: 'n2', theme: 'ocean' }), pages: [page(1, { id: 'q1' }), page(2, { id: 'q2' })] },
    ];
    expect(await webkitPrintedPages(groups, 'five')).toBe(5);
  });

  it('prints 3 + 0 sheets on three pages, without the notice standing beside the screen', async () => {
    expect(await webkitPrintedPages(EMPTY_LAST, 'empty-last', 'A notice that must not print')).toBe(3);
  });
});

describe('page turn', () => {
  async function faces(ms: number) {
    return tab.evaluate((t) => {
      for (const a of document.getAnimations()) {
        a.pause();
        a.currentTime = t;
      }
      const opacity = (sel: string) => Number(getComputedStyle(document.querySelector(sel)!).opacity);
      const m = new DOMMatrix(getComputedStyle(document.querySelector('.flipper')!).transform);
      // The angle of the leaf about the vertical axis, from its matrix.
      const angle = (Math.atan2(-m.m13, m.m11) * 180) / Math.PI;
      return { front: opacity('.face.front'), back: opacity('.face.back'), angle };
    }, ms);
  }

  it('shows the front before half time and the back after it, coming to rest over the left half', async () => {
    await call('showTurn', notebook(), page(2), page(3), '720ms');
    expect(await faces(250)).toMatchObject({ front: 1, back: 0 });
    const mid = await faces(430);
    expect(mid).toMatchObject({ front: 0, back: 1 });
    expect(mid.angle).toBeLessThan(-90);
    const end = await faces(720);
    expect(Math.abs(Math.abs(end.angle) - 180)).toBeLessThan(0.5);
  });

  it.each([
    [0, 0],
    [324, 0.251],
    [720, 0],
  ])('shades the leaf at %i ms with the dark edge at alpha %s, as colour and never as an opacity layer', async (ms, alpha) => {
    await call('showTurn', notebook(), page(2), page(3), '720ms');
    const shade = await tab.evaluate((t) => {
      for (const a of document.getAnimations()) {
        a.pause();
        a.currentTime = t;
      }
      const style = getComputedStyle(document.querySelector('.face.front .turn-shade')!);
      const stop = /rgba?\(0, 0, 0(?:, ([\d.]+))?\)/.exec(style.backgroundImage);
      return { opacity: style.opacity, alpha: stop ? Number(stop[1] ?? 1) : null };
    }, ms);
    expect(shade.opacity).toBe('1');
    expect(shade.alpha).toBeCloseTo(alpha, 2);
  });

  it('takes 0.72 s without --turn-ms', async () => {
    await call('showTurn', notebook(), page(2), page(3), null);
    const durations = await tab.evaluate(() =>
      document.getAnimations().map((a) => (a.effect as KeyframeEffect).getComputedTiming().duration),
    );
    expect(durations.length).toBeGreaterThanOrEqual(3);
    for (const d of durations) expect(d).toBe(720);
  });
});

describe('pictures in the text', () => {
  it('the grip clamps at 40 and 452 under a scale, the height following', async () => {
    const png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
    await call('mountEditor', `<figure data-pageimage="1"><img src="${png}" width="200" height="100"></figure><p>x</p>`, 0.5);
    await call('selectFirstPicture');
    const grip = tab.locator('.pn-grip');
    const drag = async (dx: number) => {
      const box = (await grip.boundingBox())!;
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await tab.mouse.move(x, y);
      await tab.mouse.down();
      await tab.mouse.move(x + dx / 2, y, { steps: 4 });
      await tab.mouse.move(x + dx, y, { steps: 4 });
      await tab.mouse.up();
    };
    // 60 screen pixels at half size are 120 units.
    await drag(60);
    expect(await call('pictureSizes')).toEqual([{ width: 320, height: 160 }]);
    // To the window's left edge: far more than the width at half size.
    const left = (await grip.boundingBox())!;
    await drag(2 - (left.x + left.width / 2));
    expect(await call('pictureSizes')).toEqual([{ width: 40, height: 20 }]);
    await drag(1000);
    expect(await call('pictureSizes')).toEqual([{ width: 452, height: 226 }]);
    const figureHeight = await tab.evaluate(() => (document.querySelector('.pn-figure') as HTMLElement).style.height);
    expect(figureHeight).toBe('256px');
  });

  it('scales a 4000 × 3000 PNG to 900 × 675 and re-encodes a long one as JPEG', async () => {
    const plain = await call<{ w: number; h: number; natural: number[]; kind: string }>('encode', {
      width: 4000,
      height: 3000,
      type: 'image/png',
    });
    expect(plain).toMatchObject({ w: 900, h: 675, natural: [900, 675], kind: 'data:image/png' });
    const noisy = await call<{ w: number; h: number; kind: string; length: number }>('encode', {
      width: 4000,
      height: 3000,
      type: 'image/png',
      noise: true,
    });
    expect(noisy).toMatchObject({ w: 900, h: 675, kind: 'data:image/jpeg' });
  });

  it('keeps a small picture’s size and paints transparent areas white in JPEG', async () => {
    const small = await call<{ w: number; h: number; kind: string; rightPixel: number[] }>('encode', {
      width: 300,
      height: 200,
      type: 'image/webp',
      transparent: true,
    });
    expect(small).toMatchObject({ w: 300, h: 200, kind: 'data:image/jpeg' });
    for (const channel of small.rightPixel.slice(0, 3)) expect(channel).toBeGreaterThan(245);
    expect(await call('encodeBroken')).toBe('Could not read image');
  });
});

describe('settling the end of a page', () => {
  it('adds an empty line after a closing table with room below it and presses no Backspace', async () => {
    await call('mountEditor', '<p>text</p><table><tbody><tr><td><p>cell</p></td></tr></tbody></table>', 1, true);
    const settled = await call<{ last: string; caret: number; size: number }>('settle', 32, true);
    expect(settled.last).toBe('paragraph');
    expect(settled.caret).toBe(settled.size - 1);
  });
});
