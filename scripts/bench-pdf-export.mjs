#!/usr/bin/env node
// PDF export of a whole notebook in Chromium: time from the click on
// "Export as PDF" to the finished download, and the page's peak JS heap
// during it, for 25, 50 and 100 pages (text, a picture, a shape, ink).
//
// Builds the export test host (tests/e2e/fixtures/print-host).
// Usage: node scripts/bench-pdf-export.mjs
import { chromium } from 'playwright-core';
import { serveBenchHost } from './bench-host.mjs';
import { reportFigure } from './bench-report.mjs';

const { url, server } = await serveBenchHost('print-host');

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--enable-precise-memory-info'],
});
const seconds = {};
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
    seconds[pages] = ms / 1000;
    await context.close();
  }
  // Linear: a page costs as much in a long export as in a short one.
  const perPage = (n) => seconds[n] / n;
  reportFigure({
    name: 'PDF export of 100 pages (Chromium)',
    value: seconds[100],
    unit: 's',
    goal: 20,
    note: `25 pages ${seconds[25].toFixed(1)} s, 50 pages ${seconds[50].toFixed(1)} s`,
  });
  reportFigure({
    name: 'PDF export, a page at 100 over a page at 25',
    value: (perPage(100) / perPage(25)) * 100,
    unit: '%',
    goal: 125,
    note: 'linear is 100 %',
  });
} finally {
  await browser.close();
  server.close();
}
