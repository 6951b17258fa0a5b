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
//        xvfb-run -a node scripts/bench-typing-latency.mjs [keystrokes] --webkit
// The second form runs in WebKitGTK's MiniBrowser through WebKitWebDriver.
import { chromium } from 'playwright-core';
import { serveBenchHost } from './bench-host.mjs';
import { reportFigure } from './bench-report.mjs';
import { pressKeys, startWebDriverSession } from './bench-webdriver.mjs';

const KEYS = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) ?? 200);
const WEBKIT = process.argv.includes('--webkit');
const MINIBROWSER = process.env.MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const { url, server } = await serveBenchHost('flow-host');

const FILLER = Array.from({ length: 230 }, (_, i) => ['ink', 'paper', 'river', 'quiet', 'lantern', 'maple'][i % 6]).join(' ');
const TYPED = 'the quick brown fox jumps over the lazy dog ';

// In the page: fill page 1 by a paste so it flows on, caret in its middle, and a keydown clock.
const PREPARE = `
  window.__host.place(0, 1);
  const data = new DataTransfer();
  data.setData('text/plain', args[0]);
  document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  await new Promise((r) => setTimeout(r, 1000));
  window.__host.place(0, 0.5);
  const state = { t0: 0 };
  window.__latency = state;
  window.addEventListener('keydown', (e) => (state.t0 = e.timeStamp), true);
  state.settled = () => new Promise((done) => {
    let last = JSON.stringify(window.__host.htmls());
    const frame = () => requestAnimationFrame(() => {
      const now = JSON.stringify(window.__host.htmls());
      if (now === last) done(performance.now() - state.t0);
      else { last = now; frame(); }
    });
    frame();
  });`;

function report(engine, times) {
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  const p99 = times[Math.min(times.length - 1, Math.floor(times.length * 0.99))];
  console.log(`${engine}: ${times.length} keystrokes on a full page, keystroke to settled flow`);
  const note = `${engine}, ${times.length} keys, raw: includes the wait for the next frame`;
  reportFigure({ name: `typing on a full page, median (${WEBKIT ? 'WebKitGTK' : 'Chromium'})`, value: median, unit: 'ms', goal: 8, note });
  reportFigure({ name: `typing on a full page, p99 (${WEBKIT ? 'WebKitGTK' : 'Chromium'})`, value: p99, unit: 'ms', goal: 16, note });
}

async function chromiumRun() {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1900, height: 900 } });
    await page.goto(url);
    await page.waitForFunction(() => document.querySelectorAll('.page .ProseMirror').length >= 3);
    await page.evaluate(() => document.fonts.ready);
    await page.evaluate(`(async (args) => { ${PREPARE} })([${JSON.stringify(FILLER)}])`);
    const times = [];
    for (let i = 0; i < KEYS; i++) {
      await page.keyboard.type(TYPED[i % TYPED.length]);
      times.push(await page.evaluate(() => window.__latency.settled()));
    }
    report(`Chromium ${browser.version()}`, times);
  } finally {
    await browser.close();
  }
}

async function webkitRun() {
  const session = await startWebDriverSession(MINIBROWSER);
  const { command, inPage } = session;
  try {
    await command('POST', '/url', { url });
    while (!(await inPage(`return document.querySelectorAll('.page .ProseMirror').length >= 3 && !!window.__host;`))) {
      await new Promise((r) => setTimeout(r, 150));
    }
    await inPage(`await document.fonts.ready;`);
    await inPage(PREPARE, FILLER);
    const times = [];
    for (let i = 0; i < KEYS; i++) {
      await pressKeys(command, TYPED[i % TYPED.length]);
      times.push(await inPage(`return window.__latency.settled();`));
    }
    report('WebKitGTK (MiniBrowser)', times);
  } finally {
    await session.close();
  }
}

try {
  if (WEBKIT) await webkitRun();
  else await chromiumRun();
} finally {
  server.close();
}
