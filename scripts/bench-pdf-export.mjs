#!/usr/bin/env node
// PDF export of a whole notebook in Chromium: time from the click on
// "Export as PDF" to the finished download, and the page's peak JS heap
// during it, for 25, 50 and 100 pages (text, a picture, a shape, ink).
//
// Builds the export test host (tests/e2e/fixtures/print-host).
// Usage: node scripts/bench-pdf-export.mjs
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { chromium } from 'playwright-core';
import { build } from 'vite';

const OUT = resolve('build/print-host-bench');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };

await build({
  configFile: false,
  root: resolve('tests/e2e/fixtures/print-host'),
  base: '/',
  logLevel: 'warn',
  plugins: [react()],
  build: { outDir: OUT, emptyOutDir: true, assetsInlineLimit: 0, target: 'es2022', chunkSizeWarningLimit: 4000 },
});

const server = createServer((req, res) => {
  let file = join(OUT, normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname)));
  if (!file.startsWith(OUT) || !existsSync(file) || statSync(file).isDirectory()) file = join(OUT, 'index.html');
  res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
  createReadStream(file).pipe(res);
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const url = `http://127.0.0.1:${server.address().port}/index.html`;

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--enable-precise-memory-info'],
});
try {
  for (const pages of [25, 50, 100]) {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    await page.goto(`${url}?pages=${pages}`);
    await page.waitForFunction(() => !!window.__print);
    await page.evaluate(() => window.__print.open(1));
    await page.getByRole('radio', { name: /Entire notebook/ }).check();
    await page.evaluate(() => {
      window.__peak = performance.memory.usedJSHeapSize;
      setInterval(() => (window.__peak = Math.max(window.__peak, performance.memory.usedJSHeapSize)), 50);
    });
    const started = Date.now();
    const [download] = await Promise.all([
      page.waitForEvent('download', { timeout: 600_000 }),
      page.getByRole('button', { name: 'Export as PDF' }).click(),
    ]);
    await download.path();
    const ms = Date.now() - started;
    const peak = await page.evaluate(() => window.__peak);
    console.log(
      `${pages} pages: ${(ms / 1000).toFixed(1)} s, ${(ms / pages).toFixed(0)} ms a page, peak JS heap ${(peak / 2 ** 20).toFixed(0)} MiB`,
    );
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
