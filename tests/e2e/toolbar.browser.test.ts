// The formatting toolbar over two live pages in real Chromium: styling a
// selection across both pages in one undo step, popover switching, quick
// sticky notes, undoing a stroke from another page, and the font
// faces of the font menu. Hosted by fixtures/toolbar-host.
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { buildFixtureHost, chromiumForFile, until } from './browser-harness';
import { FONTS } from '../../web/toolbar/toolbar-tables';

const HOST_DIST = resolve('build/toolbar-host');
const SHOTS = resolve('build/screenshots');

const chromium = chromiumForFile((dir) => buildFixtureHost('toolbar-host', dir), HOST_DIST);

async function open(): Promise<{ page: Page; errors: string[] }> {
  const context = await chromium.browser().newContext({ viewport: { width: 1400, height: 950 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${chromium.url()}index.html`);
  await page.waitForFunction(() => document.querySelectorAll('.page .ProseMirror').length === 2 && (window as any).__host?.ready());
  return { page, errors };
}

function host<T = unknown>(page: Page, method: string, ...args: unknown[]): Promise<T> {
  return page.evaluate(([m, a]) => (window as any).__host[m as string](...(a as unknown[])), [method, args] as const) as Promise<T>;
}

const stored = (page: Page) => Promise.all([host<string>(page, 'storedHtml', 0), host<string>(page, 'storedHtml', 1)]);

type Step = (page: Page) => Promise<void>;
const press =
  (title: string): Step =>
  (page) =>
    page.click(`.toolbar [title="${title}"]`);

const spreadCases: [string, Step, RegExp][] = [
  ['bold', press('Bold (Ctrl/Cmd+B)'), /<strong>/],
  [
    'font',
    (p) => p.selectOption('.toolbar select[title="Font"]', FONTS[22].value).then(() => undefined),
    /font-family: (?:&quot;|')?Pacifico(?:&quot;|')?, cursive/,
  ],
  ['size', (p) => p.selectOption('.toolbar select[title="Font size"]', '24px').then(() => undefined), /font-size: 24px/],
  [
    'colour',
    async (p) => {
      await press('Text color')(p);
      await p.click('.color-pop [aria-label="Text color #1f4e8c"]');
    },
    /(?<!-)color: (?:#1f4e8c|rgb\(31, 78, 140\))/,
  ],
  [
    'highlight',
    async (p) => {
      await press('Highlighter: pick a colour, then drag across words')(p);
      await p.click('.highlight-pop [title="Green highlighter"]');
    },
    /data-highlight="#a8f0a0"/,
  ],
  ['alignment', press('Align center'), /text-align: center/],
  ['list', press('Bullet list'), /<ul>/],
  ['heading', (p) => p.selectOption('.toolbar select[title="Text style"]', '2').then(() => undefined), /<h2>/],
  [
    'table',
    async (p) => {
      await press('Insert table')(p);
      await p.click('.table-pop .btn.primary');
    },
    /<table/,
  ],
  [
    'emoji',
    async (p) => {
      await press('Insert emoji')(p);
      await p.fill('.emoji-pop input', 'tea');
      await p.click('.emoji-pop .emoji-btn >> nth=1');
    },
    /🍵/,
  ],
];

describe('formatting a two-page selection', () => {
  it('applies each command to both pages in one undo step', async () => {
    const { page, errors } = await open();
    // The drag that makes a two-page selection leaves an editor active.
    await page.click('.page[data-page-id] .ProseMirror >> nth=0');
    for (const [name, step, shows] of spreadCases) {
      await host(page, 'clearSelection');
      await host(page, 'setText', 0, '<p>Left words</p>');
      await host(page, 'setText', 1, '<p>Right words</p>');
      const before = await until(
        () => stored(page),
        ([a, b]) => a === '<p>Left words</p>' && b === '<p>Right words</p>',
      );
      expect(before, name).toEqual(['<p>Left words</p>', '<p>Right words</p>']);
      await host(page, 'selectBoth');
      await step(page);
      const after = await until(
        () => stored(page),
        ([a, b]) => shows.test(a) && shows.test(b),
      );
      expect(
        after.map((h) => shows.test(h)),
        `${name}: ${after.join(' | ')}`,
      ).toEqual([true, true]);
      await host(page, 'undo');
      const undone = await until(
        () => stored(page),
        ([a, b]) => a === before[0] && b === before[1],
      );
      expect(undone, `${name} undone in one step`).toEqual(before);
    }
    expect(errors).toEqual([]);
  });
});

describe('popovers', () => {
  it('switch, close on a press outside and on Escape, which also disarms the highlighter', async () => {
    const { page } = await open();
    await page.click('.page[data-page-id] .ProseMirror >> nth=0');
    const pops = () => page.locator('.tb-pop').evaluateAll((els) => els.map((e) => e.className));
    await press('Highlighter: pick a colour, then drag across words')(page);
    expect(await pops()).toEqual(['tb-pop highlight-pop']);
    await press('Text color')(page);
    expect(await pops()).toEqual(['tb-pop color-pop']);
    await press('Text color')(page);
    expect(await pops()).toEqual([]);
    await press('Insert shape')(page);
    await press('Bold (Ctrl/Cmd+B)')(page);
    expect(await pops()).toEqual([]);

    await press('Highlighter: pick a colour, then drag across words')(page);
    await page.click('.highlight-pop [title="Yellow highlighter"]');
    expect(await page.evaluate(() => document.body.classList.contains('hl-armed'))).toBe(true);
    await press('Highlighter is on: drag across words to highlight them')(page);
    expect(await pops()).toEqual(['tb-pop highlight-pop']);
    await page.keyboard.press('Escape');
    expect(await pops()).toEqual([]);
    expect(await page.evaluate(() => document.body.classList.contains('hl-armed'))).toBe(false);
  });
});

describe('links', () => {
  it('refuse unsafe schemes and put https:// before a bare address', async () => {
    const { page } = await open();
    await host(page, 'setText', 0, '<p>Left words</p>');
    await page.click('.page[data-page-id] .ProseMirror >> nth=0');
    await page.keyboard.press('End');
    await press('Insert link')(page);
    const add = page.locator('.link-pop .btn.primary');
    expect(await add.isDisabled()).toBe(true);
    for (const bad of ['javascript:alert(1)', 'data:text/html,x', 'file:///etc/passwd']) {
      await page.fill('.link-pop [aria-label="Link URL"]', bad);
      expect(await add.isDisabled(), bad).toBe(true);
      await page.press('.link-pop [aria-label="Link URL"]', 'Enter');
      expect(await page.locator('.link-pop').count(), bad).toBe(1);
    }
    await page.fill('.link-pop [aria-label="Link URL"]', 'example.com/notes');
    await page.press('.link-pop [aria-label="Link URL"]', 'Enter');
    const html = await until(
      () => host<string>(page, 'storedHtml', 0),
      (h) => h.includes('<a '),
    );
    expect(html).toMatch(/href="https:\/\/example\.com\/notes"[^>]*>example\.com\/notes<\/a>/);
    expect(await page.locator('.link-pop').count()).toBe(0);
  });
});

describe('objects and ink from the toolbar', () => {
  it('places two sticky notes for two quick presses', async () => {
    const { page } = await open();
    const before = (await host<{ shapes: unknown[] }>(page, 'objects', 0)).shapes.length;
    await page.evaluate(() => {
      const b = document.querySelector<HTMLButtonElement>('.toolbar [title="Add a sticky note"]')!;
      b.click();
      b.click();
    });
    const after = await until(
      () => host<{ shapes: { kind: string; x: number; y: number }[] }>(page, 'objects', 0),
      (o) => o.shapes.length === before + 2,
    );
    const notes = after.shapes.filter((s) => s.kind === 'note');
    expect(notes.slice(-2).map((n) => [n.x, n.y])).toEqual([
      [40 + ((before % 9) % 3) * 165, 150 + Math.floor((before % 9) / 3) * 165],
      [40 + (((before + 1) % 9) % 3) * 165, 150 + Math.floor(((before + 1) % 9) / 3) * 165],
    ]);
  });

  it('undoes the newest stroke of any page, not only the active one', async () => {
    const { page } = await open();
    await press('Pen (experimental)')(page);
    const box = (await page.locator('.page[data-page-id] >> nth=0').boundingBox())!;
    await page.mouse.move(box.x + 120, box.y + 300);
    await page.mouse.down();
    await page.mouse.move(box.x + 260, box.y + 360, { steps: 8 });
    await page.mouse.up();
    expect(
      await until(
        () => host<number>(page, 'inkedPixels', 0),
        (n) => n > 0,
      ),
    ).toBeGreaterThan(0);
    await host(page, 'activate', 1);
    await press('Undo stroke')(page);
    expect(
      await until(
        () => host<number>(page, 'inkedPixels', 0),
        (n) => n === 0,
      ),
    ).toBe(0);
  });
});

describe('font menu', () => {
  it('draws every embedded font choice in its own face, not its fallback', async () => {
    const { page } = await open();
    const widths = await page.evaluate(
      async (fonts) => {
        const generic = (value: string) => value.split(',').pop()!.trim();
        const probe = document.createElement('div');
        probe.style.cssText = 'position:absolute;left:0;top:0;font-size:40px;white-space:nowrap';
        document.body.append(probe);
        const width = (family: string, text: string) => {
          const span = document.createElement('span');
          span.style.fontFamily = family;
          span.textContent = text;
          probe.append(span);
          const w = span.getBoundingClientRect().width;
          span.remove();
          return w;
        };
        await Promise.all(fonts.map((f) => document.fonts.load(`40px ${f.value}`, f.label)));
        // A label alone can happen to match its fallback's width; a sample line besides it cannot.
        const sample = (label: string) => `${label} Handgloves 0123456789`;
        return fonts.map((f) => ({
          label: f.label,
          own: width(f.value, f.label),
          fallback: width(generic(f.value), f.label),
          ownSample: width(f.value, sample(f.label)),
          fallbackSample: width(generic(f.value), sample(f.label)),
        }));
      },
      FONTS.map((f) => ({ label: f.label, value: f.value })),
    );
    // Only these six name faces of the system rather than embedded ones.
    const system = new Set(['Mono', 'Georgia', 'Times', 'Trebuchet', 'Verdana', 'Courier']);
    // The same face gives the same width to the last fraction; monospace faces differ only by hundredths.
    const same = (a: number, b: number) => Math.abs(a - b) < 0.01;
    const fellBack = widths
      .filter((w) => !system.has(w.label) && same(w.own, w.fallback) && same(w.ownSample, w.fallbackSample))
      .map((w) => w.label);
    const labelsApart = widths.filter((w) => !same(w.own, w.fallback)).length;
    expect(widths).toHaveLength(57);
    expect(labelsApart).toBeGreaterThan(40);
    expect(fellBack, JSON.stringify(widths.filter((w) => fellBack.includes(w.label)))).toEqual([]);
  });

  it('styles the choices in their own faces once the pointer or the focus comes to the menu, not before', async () => {
    // Each option's face beside the browser's own serialisation of its value, the family list it should take.
    const optionFaces = (page: Page) =>
      page.$$eval('.toolbar select[title="Font"] option', (options: HTMLOptionElement[]) =>
        options.map((o) => {
          const probe = document.createElement('span');
          probe.style.fontFamily = o.value;
          return { value: probe.style.fontFamily, face: o.style.fontFamily };
        }),
      );
    for (const approach of ['hover', 'focus'] as const) {
      const { page, errors } = await open();
      // With the caret in a page, as the menu is enabled then.
      await page.click('.page[data-page-id] .ProseMirror >> nth=0');
      const before = await optionFaces(page);
      expect(before, approach).toHaveLength(FONTS.length);
      expect(
        before.filter((o) => o.face !== ''),
        approach,
      ).toEqual([]);
      await page[approach]('.toolbar select[title="Font"]');
      const after = await until(
        () => optionFaces(page),
        (options) => options.every((o) => o.face !== ''),
      );
      expect(
        after.filter((o) => o.face !== o.value),
        approach,
      ).toEqual([]);
      expect(errors).toEqual([]);
    }
  });

  it('writes a system font choice into the page exactly as the table names it', async () => {
    const { page, errors } = await open();
    // These name faces of the system, so whether they draw differently from their fallback is the machine's
    // affair; what the toolbar owns is the family list it writes and the browser then uses.
    const system = FONTS.filter((f) => ['Mono', 'Georgia', 'Times', 'Trebuchet', 'Verdana', 'Courier'].includes(f.label));
    expect(system).toHaveLength(6);
    for (const font of system) {
      await host(page, 'setText', 0, '<p>Some words</p>');
      await until(
        () => host<string>(page, 'storedHtml', 0),
        (h) => h === '<p>Some words</p>',
      );
      await page.click('.page[data-page-id] .ProseMirror >> nth=0');
      await page.keyboard.press('Control+a');
      await page.selectOption('.toolbar select[title="Font"]', font.value);
      const html = await until(
        () => host<string>(page, 'storedHtml', 0),
        (h) => h.includes('font-family'),
      );
      const seen = await page.evaluate(
        ([stored, value]) => {
          // The browser's own serialisation of a family list, so quoting does not count as a difference.
          const canonical = (family: string) => {
            const probe = document.createElement('span');
            probe.style.fontFamily = family;
            return probe.style.fontFamily;
          };
          const storedSpan = new DOMParser().parseFromString(stored, 'text/html').querySelector<HTMLElement>('span[style]');
          const liveSpan = document.querySelector<HTMLElement>('.page[data-page-id] .ProseMirror span[style]');
          return {
            table: canonical(value),
            stored: storedSpan ? canonical(storedSpan.style.fontFamily) : null,
            text: storedSpan?.textContent ?? null,
            computed: liveSpan ? getComputedStyle(liveSpan).fontFamily : null,
            shown: document.querySelector<HTMLSelectElement>('.toolbar select[title="Font"]')!.value,
          };
        },
        [html, font.value] as const,
      );
      const { table, ...rest } = seen;
      expect(table, font.label).not.toBe('');
      // Stored on the selected words, used by the live page and shown by the menu, all as the table's list.
      expect(rest, font.label).toEqual({ stored: table, text: 'Some words', computed: table, shown: font.value });
    }
    expect(errors).toEqual([]);
  });

  it('shows the toolbar with the font list and the emoji popover open', async () => {
    const { page } = await open();
    await page.click('.page[data-page-id] .ProseMirror >> nth=0');
    await page.hover('.toolbar select[title="Font"]');
    await press('Insert emoji')(page);
    // A closed native menu draws nothing into a screenshot; opened as a list it shows every face.
    await page.evaluate(() => {
      const s = document.querySelector<HTMLSelectElement>('.toolbar select[title="Font"]')!;
      s.size = 18;
      s.style.cssText = 'height:auto;position:absolute;z-index:70;top:40px';
    });
    mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: `${SHOTS}/toolbar-font-emoji.png`, clip: { x: 0, y: 0, width: 1400, height: 620 } });
    expect(await page.locator('.emoji-pop .emoji-btn').count()).toBe(106);
  });
});
