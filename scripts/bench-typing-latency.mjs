#!/usr/bin/env node
// Typing latency on a full page, keystroke to settled flow, in Chromium.
//
// Builds the flow test host (tests/e2e/fixtures/flow-host), fills page 1 so
// that it flows on to page 2, puts the caret in the middle of page 1 and
// types 200 characters. For each key the time runs from its keydown event to
// the end of the first animation frame after which no page's text changes
// any more: the push of every page the key made overflow has run. Frames
// come at the display rate, so the figures include the wait for a frame.
//
// Usage: node scripts/bench-typing-latency.mjs [keystrokes]
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { chromium } from 'playwright-core';
import { build } from 'vite';

const KEYS = Number(process.argv[2] ?? 200);
const OUT = resolve('build/flow-host-bench');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.svg': 'image/svg+xml' };

await build({
  configFile: false,
  root: resolve('tests/e2e/fixtures/flow-host'),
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
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1900, height: 900 } });
  await page.goto(url);
  await page.waitForFunction(() => document.querySelectorAll('.page .ProseMirror').length >= 3);
  await page.evaluate(() => document.fonts.ready);
  const filler = Array.from({ length: 230 }, (_, i) => ['ink', 'paper', 'river', 'quiet', 'lantern', 'maple'][i % 6]).join(' ');
  await page.evaluate((text) => {
    window.__host.place(0, 1);
    const data = new DataTransfer();
    data.setData('text/plain', text);
    document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, filler);
  await page.waitForTimeout(1000);
  await page.evaluate(() => {
    window.__host.place(0, 0.5);
    const state = { t0: 0 };
    window.__latency = state;
    window.addEventListener('keydown', (e) => (state.t0 = e.timeStamp), true);
    state.settled = () =>
      new Promise((done) => {
        let last = JSON.stringify(window.__host.htmls());
        const frame = () =>
          requestAnimationFrame(() => {
            const now = JSON.stringify(window.__host.htmls());
            if (now === last) done(performance.now() - state.t0);
            else {
              last = now;
              frame();
            }
          });
        frame();
      });
  });
  const text = 'the quick brown fox jumps over the lazy dog ';
  const times = [];
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.type(text[i % text.length]);
    times.push(await page.evaluate(() => window.__latency.settled()));
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`Chromium ${browser.version()}: ${KEYS} keystrokes on a full page, keystroke to settled flow`);
  console.log(`median ${median.toFixed(1)} ms, worst ${times[times.length - 1].toFixed(1)} ms`);
} finally {
  await browser.close();
  server.close();
}
