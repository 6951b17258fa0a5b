#!/usr/bin/env node
// The notebook view's timings in the real app window (WebKitGTK), driven
// through WebKitWebDriver with real key presses, on a private home:
//
// 1. Opening a 100-page notebook to an editable spread: from the moment the
//    view is mounted ("Opening…") to the first frame that shows both page
//    editors of the spread last shown, editable. Five openings, median; the
//    cover's own 900 ms swing comes before and is not counted.
// 2. A 20,000-word paste on the first page, until the flow has carried
//    every word to its page and come to rest. The view turns to every spread
//    the flow writes to, with its fixed 60 ms pause and 780 ms wait after
//    each turn; the figure is given as measured and without those waits.
// 3. Typing 200 characters in the middle of a full left page whose words
//    flow on to the right page, keystroke (keydown) to settled flow: the end
//    of the last frame that changed a page's text, or of the first frame
//    when none did. The flow runs in an animation frame, so every key waits
//    for one; the frame-corrected figure leaves out the time from the key to
//    the start of that first frame (its requestAnimationFrame time stamp).
//
// Usage: dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" node scripts/bench-view.mjs [keystrokes] [--only=open,typing,paste]
// Figures also go to $QUILLET_BENCH_OUT as JSON lines when it is set.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { quantile, reportFigure as reportTableFigure } from './bench-report.mjs';
import { pressKeys, startWebDriverSession } from './bench-webdriver.mjs';

const KEYS = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) ?? 200);
// --only=open,typing,paste runs some of the three.
// QUILLET_BENCH_FILL=20 types on a page with room instead, for comparison: the same keys without the flow.
const FILL = Number(process.env.QUILLET_BENCH_FILL ?? 230);
const ONLY = (process.argv.find((a) => a.startsWith('--only=')) ?? '--only=open,typing,paste').slice(7).split(',');
const BINARY = resolve(process.env.QUILLET_BINARY ?? 'build/native/quillet');
const ENTER = '\uE007';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (v) => quantile(v, 0.5);
/** One figure in milliseconds for the common table. */
const reportFigure = (name, value, goal, note = '') => reportTableFigure({ name, value, unit: 'ms', goal, note });
const WORDS = ['ink', 'paper', 'river', 'quiet', 'lantern', 'maple', 'harbor', 'velvet', 'sparrow', 'orbit', 'meadow', 'cedar'];
const words = (n) => Array.from({ length: n }, (_, i) => WORDS[(i * 7) % WORDS.length]).join(' ');

const home = mkdtempSync(join(tmpdir(), 'quillet-bench-view-'));
const env = {
  ...process.env,
  XDG_CONFIG_HOME: join(home, 'config'),
  XDG_DATA_HOME: join(home, 'data'),
  XDG_CACHE_HOME: join(home, 'cache'),
  // As the desktop tests run it: Xvfb has no GPU.
  WEBKIT_DISABLE_COMPOSITING_MODE: '1',
  GDK_BACKEND: 'x11',
};

const { command, inPage, close } = await startWebDriverSession(BINARY, env);

async function waitFor(expression, timeoutMs = 30_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      if (await inPage(`return !!(${expression});`)) return;
    } catch {
      /* page still loading */
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
    await sleep(100);
  }
}

async function click(selector) {
  await waitFor(`document.querySelector(${JSON.stringify(selector)})`);
  const found = await command('POST', '/element', { using: 'css selector', value: selector });
  await command('POST', `/element/${Object.values(found)[0]}/click`, {});
}

const EDITABLE = `document.querySelectorAll('.half .ProseMirror[contenteditable="true"]').length === 2 && !document.querySelector('.flipper')`;

/** From the shelf: a new notebook, its cover, then the book on its first spread. */
async function createAndOpen(title) {
  await waitFor(`document.querySelector('.home')`);
  await click('.mini-cover.new');
  const input = await command('POST', '/element', { using: 'css selector', value: '.modal input' });
  await command('POST', `/element/${Object.values(input)[0]}/value`, { text: title + ENTER });
  await click('.cover-open');
  await waitFor(EDITABLE);
}

async function closeBook() {
  await click('.top-bar .link-btn');
  await click('.cover-stage .link-btn.back');
  await waitFor(`document.querySelector('.home')`);
}

// In the page: the records of the notebook titled args[0].
const RECORDS = `
  const db = await new Promise((ok, fail) => { const r = indexedDB.open('quillet'); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
  const all = (store) => new Promise((ok) => { const q = db.transaction(store).objectStore(store).getAll(); q.onsuccess = () => ok(q.result); });
  const nb = (await all('notebooks')).find((n) => n.title === args[0]);
  const pages = (await all('pages')).filter((p) => p.notebookId === nb.id).sort((a, b) => a.pageNumber - b.pageNumber);`;

/** Opening a notebook of 100 full pages at its middle spread. */
async function benchOpen() {
  const title = 'Hundred pages';
  await createAndOpen(title);
  await closeBook();
  // 100 pages cloned from the first, each with 100 words (less than a page holds), and the spread of pages 51 and 52 last shown.
  await inPage(
    `${RECORDS}
     const put = (store, rec) => new Promise((ok, fail) => {
       const t = db.transaction(store, 'readwrite'); t.objectStore(store).put(rec); t.oncomplete = ok; t.onerror = () => fail(t.error); });
     const html = '<p>' + args[1] + '</p>';
     for (let n = 1; n <= 100; n++) {
       const p = pages[n - 1] ?? { ...pages[0], id: crypto.randomUUID(), pageNumber: n };
       await put('pages', { ...p, contentHTML: html });
     }
     await put('notebooks', { ...nb, lastPage: 51 });
     db.close();`,
    title,
    words(100),
  );
  // The interface's database layer keeps its own view of the records: it starts afresh.
  await command('POST', '/refresh', {});
  await waitFor(`document.querySelector('.home .mini-cover:not(.new)')`);
  const runs = [];
  for (let i = 0; i < 5; i++) {
    await click('.home .mini-cover:not(.new)');
    await waitFor(`document.querySelector('.cover-open')`);
    await inPage(`
      const t = { mounted: 0, ready: 0 };
      window.__open = t;
      const check = () => {
        if (!t.mounted && document.querySelector('.loading, .notebook-stage')) t.mounted = performance.now();
        if (t.mounted && !t.ready && ${EDITABLE} && document.querySelector('.page-info')?.textContent === 'Page 51–52 / 100') {
          t.ready = -1;
          requestAnimationFrame(() => (t.ready = performance.now()));
          observer.disconnect();
        }
      };
      const observer = new MutationObserver(check);
      observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });`);
    await click('.cover-open');
    await waitFor(`window.__open.ready > 0`).catch(async (err) => {
      throw new Error(`${err.message}; the view shows ${await inPage(`return document.querySelector('.page-info')?.textContent;`)}`);
    });
    const t = await inPage(`return window.__open;`);
    runs.push(t.ready - t.mounted);
    await closeBook();
  }
  reportFigure(
    'view: open 100-page notebook to editable spread',
    median(runs),
    500,
    `median of 5, from mount to first frame with both editors; runs ${runs.map((r) => r.toFixed(0)).join(', ')} ms`,
  );
}

/** A paste of 20,000 words (QUILLET_BENCH_PASTE_WORDS) on the first page of an empty notebook, to rest. */
async function benchPaste() {
  const title = 'Long paste';
  const count = Number(process.env.QUILLET_BENCH_PASTE_WORDS ?? 20_000);
  await createAndOpen(title);
  await click('.half.left .ProseMirror');
  await inPage(
    `
    const t = { start: 0, last: 0, turns: 0 };
    window.__paste = t;
    new MutationObserver((list) => {
      t.last = performance.now();
      for (const m of list) for (const n of m.addedNodes) if (n.nodeType === 1 && n.classList.contains('flipper')) t.turns++;
    }).observe(document.querySelector('.spread'), { childList: true, subtree: true, characterData: true });
    const d = new DataTransfer();
    d.setData('text/plain', args[0]);
    t.start = performance.now();
    document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: d, bubbles: true, cancelable: true }));`,
    words(count),
  );
  // At rest: every stored page holds no more than a page of words (the flow
  // has carried them all on), both editors are up, everything is saved and
  // nothing in the spread changed for 3 s. A page laying out thousands of
  // words can be quiet for seconds, so quiet alone is not the end.
  const pageLoad = () =>
    inPage(
      `${RECORDS} db.close();
       const counts = pages.map((p) => new DOMParser().parseFromString(p.contentHTML || '', 'text/html').body.textContent.split(/\\s+/).filter(Boolean).length);
       return { pages: pages.length, words: counts.reduce((a, b) => a + b, 0), most: Math.max(...counts) };`,
      title,
    );
  const end = Date.now() + 300_000;
  let stored;
  for (;;) {
    const quiet = await inPage(
      `return ${EDITABLE} && document.querySelector('.save-state')?.textContent === 'Saved' && performance.now() - window.__paste.last > 3000;`,
    );
    if (quiet) {
      stored = await pageLoad();
      if (stored.most <= 250) break;
    }
    if (Date.now() > end) {
      stored = await pageLoad();
      const note = `did not come to rest within 5 minutes: ${stored.pages} pages, ${stored.most} words still on one page`;
      reportFigure(`view: ${count.toLocaleString('en')}-word paste to rest, as measured`, 300_000, 2000, note);
      await closeBook();
      return;
    }
    await sleep(1000);
  }
  const t = await inPage(`return window.__paste;`);
  if (stored.words !== count) throw new Error(`the paste kept ${stored.words} of ${count} words`);
  const total = t.last - t.start;
  const waits = t.turns * (60 + 780);
  const note = `${count} words on ${stored.pages} pages, ${t.turns} turns by the flow`;
  reportFigure(`view: ${count.toLocaleString('en')}-word paste to rest, as measured`, total, 2000, `${note}, with the turns' fixed waits`);
  reportFigure(
    `view: ${count.toLocaleString('en')}-word paste to rest, beyond the turn waits`,
    total - waits,
    2000,
    `${note}, less ${t.turns} × 840 ms of pauses`,
  );
  await closeBook();
}

/** Typing in the middle of a full left page whose words flow on to the right page. */
async function benchTyping() {
  await createAndOpen('Typing');
  await click('.half.left .ProseMirror');
  await inPage(
    `const d = new DataTransfer(); d.setData('text/plain', args[0]);
     document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: d, bubbles: true, cancelable: true }));`,
    words(FILL),
  );
  await waitFor(`${EDITABLE} && document.querySelector('.half.right .ProseMirror').textContent.length > ${FILL < 230 ? -1 : 20}`);
  await sleep(1500);
  await click('.half.left .ProseMirror');
  const frame = await inPage(`
    const stamps = [];
    await new Promise((done) => { const f = (ts) => { stamps.push(ts); if (stamps.length < 121) requestAnimationFrame(f); else done(); }; requestAnimationFrame(f); });
    const gaps = stamps.slice(1).map((s, i) => s - stamps[i]).sort((a, b) => a - b);
    // The frames are watched from the key's own keydown on, so a change in
    // the first frame after it is seen whenever the script asks.
    const state = { pending: null };
    window.__latency = state;
    const snap = () => [...document.querySelectorAll('.half .ProseMirror')].map((e) => e.innerHTML).join('\u0000');
    window.addEventListener('keydown', (e) => {
      const t0 = e.timeStamp;
      // The key's own task: its handlers, the editor's transaction and whatever runs with it.
      let keyTask = null;
      const kc = new MessageChannel();
      kc.port1.onmessage = () => (keyTask = performance.now() - t0);
      kc.port2.postMessage(0);
      state.pending = new Promise((done) => {
        let last = null;
        let firstFrame = null;
        let settledAt = null;
        let quiet = 0;
        let frames = 0;
        let changes = 0;
        const step = () => requestAnimationFrame((ts) => {
          frames++;
          if (firstFrame === null) firstFrame = ts;
          // A task after the frame: every frame callback of the flow has run.
          const ch = new MessageChannel();
          ch.port1.onmessage = () => {
            const now = snap();
            const t = performance.now();
            if (settledAt === null || now !== last) { if (last !== null && now !== last) changes++; settledAt = t; quiet = 0; last = now; } else quiet++;
            if (quiet >= 2) done({ raw: settledAt - t0, wait: Math.max(0, firstFrame - t0), keyTask, frames, changes });
            else step();
          };
          ch.port2.postMessage(0);
        });
        step();
      });
    }, true);
    return gaps[Math.floor(gaps.length / 2)];`);
  const before = await inPage(`return document.querySelector('.half.right .ProseMirror').textContent.length;`);
  const raw = [];
  const corrected = [];
  const typed = 'the quick brown fox jumps over the lazy dog ';
  for (let i = 0; i < KEYS; i++) {
    await pressKeys(command, typed[i % typed.length]);
    const r = await inPage(`return await window.__latency.pending;`);
    raw.push(r.raw);
    corrected.push(r.raw - r.wait);
    if (process.env.QUILLET_BENCH_TRACE) console.log(JSON.stringify(r));
  }
  const after = await inPage(`return document.querySelector('.half.right .ProseMirror').textContent.length;`);
  if (after <= before && FILL >= 230) throw new Error('typing on the full page carried nothing to the next page');
  const note = `${KEYS} keys in the middle of a full page, keydown to settled flow; frame interval ${frame.toFixed(1)} ms (median of 120 requestAnimationFrame gaps)`;
  // As measured, a key also waits for its frame: the goals then hold beyond one frame interval.
  reportFigure('view: typing on a full page, median as measured', median(raw), 8 + frame, `${note}; goal 8 ms + one frame`);
  reportFigure('view: typing on a full page, p99 as measured', quantile(raw, 0.99), 16 + frame, `${note}; goal 16 ms + one frame`);
  reportFigure('view: typing on a full page, median beyond the frame wait', median(corrected), 8, note);
  reportFigure('view: typing on a full page, p99 beyond the frame wait', quantile(corrected, 0.99), 16, note);
  await closeBook();
}

try {
  await command('POST', '/window/rect', { width: 1400, height: 960 }).catch(() => undefined);
  if (ONLY.includes('open')) await benchOpen();
  if (ONLY.includes('typing')) await benchTyping();
  if (ONLY.includes('paste')) await benchPaste();
} finally {
  await close();
  rmSync(home, { recursive: true, force: true });
}
