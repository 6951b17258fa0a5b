// The database, page text, fonts and themes in real Chromium, through the
// Vite dev server so the modules load as the interface loads them.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createServer, type ViteDevServer } from 'vite';
import { chromium, type Browser, type Page } from 'playwright-core';
import { NOTEBOOK_THEMES } from '../../web/data/records';

let server: ViteDevServer;
let browser: Browser;
let url: string;

beforeAll(async () => {
  server = await createServer({
    configFile: 'vite.config.ts',
    server: { port: 0, host: '127.0.0.1', strictPort: false, hmr: false },
    logLevel: 'error',
  });
  await server.listen();
  url = server.resolvedUrls!.local[0];
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

type Modules = { mods: Record<string, any> };

/** The variables every theme defines for covers and paper. */
const THEME_VARIABLES = [
  '--cover-bg',
  '--cover-text',
  '--cover-accent',
  '--page-edge',
  '--spine-shadow',
  '--paper-bg',
  '--paper-bg-alt',
  '--paper-line',
  '--paper-margin-line',
  '--paper-text',
  '--paper-text-dim',
];

/** The contrast ratio of two opaque "#rrggbb" colours, as the accessibility guidelines define it. */
function contrast(a: string, b: string): number {
  const luminance = (hex: string) => {
    expect(hex, 'an opaque #rrggbb colour').toMatch(/^#[0-9a-f]{6}$/i);
    const [r, g, bl] = [1, 3, 5].map((i) => {
      const c = parseInt(hex.slice(i, i + 2), 16) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/**
 * Loads interface modules into the page as window.mods[path]. The import
 * goes in as text: inside a function Vitest would rewrite it for Node.
 */
async function loadModules(page: Page, ...paths: string[]): Promise<void> {
  await page.evaluate(`Promise.all(${JSON.stringify(paths)}.map((p) => import(p).then((m) => { (window.mods ??= {})[p] = m; })))`);
}

async function openApp(): Promise<Page> {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector('#root h1');
  return page;
}

describe('database', () => {
  it('opens "quillet" at IndexedDB version 10 and keeps a page with a Blob across a reload', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await loadModules(page, '/data/store.ts');
    const ids = await page.evaluate(async () => {
      const store = (window as unknown as Modules).mods['/data/store.ts'];
      const nb = await store.createNotebook('Blob test', 'Ann', '', 'ocean');
      const [first] = await store.listPages(nb.id);
      const bytes = new Uint8Array([137, 80, 78, 71, 1, 2, 3]);
      await store.updatePage(first.id, { ink: new Blob([bytes], { type: 'image/png' }) });
      return { notebook: nb.id, page: first.id };
    });
    await page.reload();
    await loadModules(page, '/data/db.ts');
    const after = await page.evaluate(async (ids) => {
      const { db } = (window as unknown as Modules).mods['/data/db.ts'];
      const stored = await db.pages.get(ids.page);
      const notebook = await db.notebooks.get(ids.notebook);
      const bytes = Array.from(new Uint8Array(await stored.ink.arrayBuffer()));
      db.close();
      const version = await new Promise<number>((ok, fail) => {
        const req = indexedDB.open('quillet');
        req.onsuccess = () => {
          ok(req.result.version);
          req.result.close();
        };
        req.onerror = () => fail(req.error);
      });
      return { title: notebook.title, type: stored.ink.type, bytes, version };
    }, ids);
    expect(after).toEqual({ title: 'Blob test', type: 'image/png', bytes: [137, 80, 78, 71, 1, 2, 3], version: 10 });
    await context.close();
  });

  it('htmlToText runs nothing in the HTML it reads', async () => {
    const page = await openApp();
    await loadModules(page, '/data/page-text.ts');
    const result = await page.evaluate(async () => {
      const { htmlToText } = (window as unknown as Modules).mods['/data/page-text.ts'];
      const w = window as unknown as { hit?: string };
      const text = htmlToText(
        '<img src=x onerror="window.hit=\'img\'"><svg onload="window.hit=\'svg\'"></svg><script>window.hit="script"</script><p>safe</p>',
      );
      // A picture of the same address, loaded here, fails no sooner than one the text would have made.
      const probe = new Image();
      await new Promise((r) => {
        probe.onerror = r;
        probe.src = 'x';
      });
      return { text, hit: w.hit ?? null, imgs: document.images.length };
    });
    expect(result.hit).toBeNull();
    expect(result.imgs).toBe(0);
    expect(result.text).toContain('safe');
    await page.close();
  });
});

describe('stylesheet', () => {
  it('declares 57 faces, and Caveat 700 loads from its own file', async () => {
    const page = await openApp();
    const fonts = await page.evaluate(async () => {
      await document.fonts.load('700 20px Caveat');
      const faces = [...document.fonts];
      return {
        count: faces.length,
        caveat700: faces.find((f) => f.family.replace(/['"]/g, '') === 'Caveat' && f.weight === '700')?.status,
        swap: faces.every((f) => f.display === 'swap'),
        ranges: [...new Set(faces.map((f) => f.unicodeRange))],
        inter: faces
          .filter((f) => f.family.replace(/['"]/g, '') === 'Inter')
          .map((f) => f.weight)
          .sort(),
      };
    });
    expect(fonts).toEqual({
      count: 57,
      caveat700: 'loaded',
      swap: true,
      ranges: ['U+0-10FFFF'],
      inter: ['400', '500', '600'],
    });
    await page.close();
  });

  it('gives every notebook theme its eleven values, with paper text readable on both papers', async () => {
    const page = await openApp();
    const themes = NOTEBOOK_THEMES.map((t) => t.id);
    const seen = await page.evaluate(
      ({ themes, names }) => {
        const read = (el: Element) => Object.fromEntries(names.map((n) => [n, getComputedStyle(el).getPropertyValue(n).trim()]));
        const out: Record<string, Record<string, string>> = {};
        for (const t of [...themes, 'bogus']) {
          const el = document.createElement('div');
          el.dataset.theme = t;
          const inner = el.appendChild(document.createElement('span'));
          document.body.appendChild(el);
          out[t] = read(inner);
        }
        out.root = read(document.documentElement);
        return out;
      },
      { themes, names: THEME_VARIABLES },
    );
    const none = Object.fromEntries(THEME_VARIABLES.map((n) => [n, '']));
    // Only a themed element defines them: the root and an unknown theme get none.
    expect([seen.bogus, seen.root]).toEqual([none, none]);
    for (const t of themes) {
      const v = seen[t];
      for (const n of THEME_VARIABLES) expect(v[n], `${t} ${n}`).not.toBe('');
      for (const paper of ['--paper-bg', '--paper-bg-alt']) {
        expect(contrast(v['--paper-text'], v[paper]), `${t} text on ${paper}`).toBeGreaterThanOrEqual(7);
        expect(contrast(v['--paper-text-dim'], v[paper]), `${t} dim text on ${paper}`).toBeGreaterThanOrEqual(3);
      }
    }
    // Each theme looks like itself: no two share their cover and paper.
    const looks = themes.map((t) => `${seen[t]['--cover-bg']} ${seen[t]['--paper-bg']}`);
    expect(new Set(looks).size).toBe(themes.length);
    await page.close();
  });

  it('the root carries the dark palette and font stacks', async () => {
    const page = await openApp();
    const root = await page.evaluate(() => {
      const s = getComputedStyle(document.documentElement);
      const get = (n: string) => s.getPropertyValue(n).trim();
      return {
        scheme: s.colorScheme,
        bg: get('--ui-bg'),
        accent: get('--ui-accent'),
        danger: get('--ui-danger'),
        body: getComputedStyle(document.body).fontFamily,
      };
    });
    expect(root).toEqual({
      scheme: 'dark',
      bg: '#1c1a17',
      accent: '#c9a15a',
      danger: '#d16b5c',
      body: 'Inter, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif',
    });
    await page.close();
  });
});
