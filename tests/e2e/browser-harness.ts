// Serves the web build over http on 127.0.0.1 and opens it in Debian's
// Chromium through playwright-core: the interface as a plain browser sees it.
import { copyFileSync, createReadStream, existsSync, statSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
  '.json': 'application/json',
};

/**
 * Serves a build over http on 127.0.0.1; `handle` may answer a request
 * first (resolving true when it did).
 */
export async function serveWebBuild(
  dir = 'build/web-dist',
  handle?: (req: IncomingMessage, res: ServerResponse) => Promise<boolean>,
): Promise<{ url: string; server: Server }> {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    if (handle && (await handle(req, res))) return;
    const path = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname));
    let file = join(root, path);
    if (!file.startsWith(root) || !existsSync(file) || statSync(file).isDirectory()) file = join(root, 'index.html');
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address() as { port: number };
  return { url: `http://127.0.0.1:${port}/`, server };
}

export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

const fixtureBuilds = new Map<string, Promise<void>>();

/** Builds one test host page of tests/e2e/fixtures into `outDir`, once per test file. Not shipped. */
export function buildFixtureHost(fixture: string, outDir: string): Promise<void> {
  const key = `${fixture}\n${resolve(outDir)}`;
  let built = fixtureBuilds.get(key);
  if (!built) {
    built = buildFixture(fixture, outDir);
    fixtureBuilds.set(key, built);
  }
  return built;
}

async function buildFixture(fixture: string, outDir: string): Promise<void> {
  const { build } = await import('vite');
  const { default: react } = await import('@vitejs/plugin-react');
  await build({
    configFile: false,
    root: resolve('tests/e2e/fixtures', fixture),
    base: '/',
    logLevel: 'warn',
    plugins: [react()],
    build: { outDir, emptyOutDir: true, assetsInlineLimit: 0, target: 'es2022', chunkSizeWarningLimit: 4000 },
  });
}

/**
 * Builds the flow test host (tests/e2e/fixtures/flow-host): live page
 * editors side by side, standing in for the notebook view. Not shipped.
 */
export function buildFlowHost(outDir: string): Promise<void> {
  return buildFixtureHost('flow-host', outDir);
}

/**
 * Builds the panel test host (tests/e2e/fixtures/panel-host) as one script,
 * `panel-host.js` with its `panel-host.css`, beside a page that loads both:
 * the page serves Chromium, and the script alone can be put into the real
 * app's page. Not shipped.
 */
export async function buildPanelHost(outDir: string): Promise<void> {
  const { build } = await import('vite');
  const { default: react } = await import('@vitejs/plugin-react');
  const { default: app } = await import('../../vite.config');
  const root = resolve('tests/e2e/fixtures/panel-host');
  // The React plugin picks its JSX runtime from NODE_ENV, which the test
  // runner sets to "test"; the bundle is a production one throughout.
  const env = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    await build({
      configFile: false,
      root,
      base: './',
      logLevel: 'warn',
      plugins: [react()],
      mode: 'production',
      // The app's build settings, so the host's code reads as the app's does.
      define: { ...app.define, 'process.env.NODE_ENV': '"production"' },
      build: {
        outDir,
        emptyOutDir: true,
        assetsInlineLimit: 0,
        target: 'es2022',
        chunkSizeWarningLimit: 4000,
        lib: {
          entry: join(root, 'main.tsx'),
          formats: ['iife'],
          name: 'PanelHost',
          fileName: () => 'panel-host.js',
          cssFileName: 'panel-host',
        },
      },
    });
  } finally {
    process.env.NODE_ENV = env;
  }
  copyFileSync(join(root, 'index.html'), join(outDir, 'index.html'));
}

/**
 * Builds the objects test host (tests/e2e/fixtures/objects-host): the two
 * live pages of one spread, each other's facing page. Not shipped.
 */
export function buildObjectsHost(outDir: string): Promise<void> {
  return buildFixtureHost('objects-host', outDir);
}

/** Polls `fn` every 50 ms until `ok` holds of its value or `ms` pass; answers the last value. */
export async function until<T>(fn: () => Promise<T>, ok: (v: T) => boolean, ms = 20_000): Promise<T> {
  const end = Date.now() + ms;
  let v = await fn();
  while (!ok(v) && Date.now() < end) {
    await new Promise((r) => setTimeout(r, 50));
    v = await fn();
  }
  return v;
}

/**
 * Chromium for one test file: before its tests, builds the host page into
 * `dir` with `build` (the shipped web build is served when there is none),
 * serves it and starts the browser; after them, ends both. `url()` and
 * `browser()` answer once that set-up has run.
 */
export function chromiumForFile(build?: (dir: string) => Promise<void>, dir?: string): { browser: () => Browser; url: () => string } {
  let browser: Browser | undefined;
  let served: { url: string; server: Server } | undefined;
  beforeAll(async () => {
    if (build && dir) await build(dir);
    served = await serveWebBuild(dir);
    browser = await launchChromium();
  }, 180_000);
  afterAll(async () => {
    await browser?.close();
    served?.server.close();
  });
  return { browser: () => browser!, url: () => served!.url };
}

/**
 * The interface of a `chromiumForFile` build in a new window of the given
 * size, with turns and the cover's opening without their animation, and
 * the page errors it reports.
 */
export async function openInterface(
  served: { browser: () => Browser; url: () => string },
  width: number,
  height: number,
): Promise<{ page: Page; errors: string[] }> {
  const context = await served.browser().newContext({ viewport: { width, height } });
  await context.addInitScript(() => localStorage.setItem('reduceMotion', '1'));
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(served.url());
  return { page, errors };
}

/** A new notebook titled `title`, made on the shelf of `openInterface`'s window and opened past its cover. */
export async function openNewNotebook(
  served: { browser: () => Browser; url: () => string },
  width: number,
  height: number,
  title: string,
): Promise<{ page: Page; errors: string[] }> {
  const opened = await openInterface(served, width, height);
  await opened.page.click('.mini-cover.new');
  await opened.page.fill('.modal input', title);
  await opened.page.press('.modal input', 'Enter');
  await opened.page.click('.cover-open');
  return opened;
}

/** The stored text of every page in the app's database, in page order, with their ids. */
export function storedPageTexts(page: Page): Promise<{ id: string; text: string }[]> {
  return page.evaluate(async () => {
    const db = await new Promise<IDBDatabase>((ok, fail) => {
      const r = indexedDB.open('quillet');
      r.onsuccess = () => ok(r.result);
      r.onerror = () => fail(r.error);
    });
    const all = await new Promise<{ id: string; pageNumber: number; contentHTML?: string }[]>((ok) => {
      const q = db.transaction('pages').objectStore('pages').getAll();
      q.onsuccess = () => ok(q.result);
    });
    db.close();
    const div = document.createElement('div');
    return all
      .sort((a, b) => a.pageNumber - b.pageNumber)
      .map((p) => {
        div.innerHTML = p.contentHTML ?? '';
        return { id: p.id, text: div.textContent ?? '' };
      });
  });
}

/** Draws a horizontal line across the left page at height `y` in page units. */
export async function strokeLeft(page: Page, y: number): Promise<void> {
  const box = (await page.locator('.half.left .page').boundingBox())!;
  const k = box.width / 560;
  await page.mouse.move(box.x + 120 * k, box.y + y * k);
  await page.mouse.down();
  await page.mouse.move(box.x + 400 * k, box.y + y * k, { steps: 8 });
  await page.mouse.up();
}

/** Pastes `text` as plain text into the focused element, as the clipboard would. */
export async function pasteText(page: Page, text: string): Promise<void> {
  await page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    document.activeElement!.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}
