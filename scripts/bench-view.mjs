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
// 4. Page turns of a notebook with text on every page, by ArrowRight and
//    ArrowLeft as a person turns: every frame interval (requestAnimationFrame
//    time stamps in the page) from the key to the first frame that shows the
//    new spread with both editors live, read against the engine's idle frame
//    interval measured just before; a frame over twice that interval is a
//    dropped frame. A screenshot of a turn caught mid-leaf goes to
//    build/bench/view-turn.png.
//
// Usage: dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" node scripts/bench-view.mjs [keystrokes] [--only=open,typing,paste,turn]
// Figures also go to $QUILLET_BENCH_OUT as JSON lines when it is set.
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { makeHome, quantile, removeHome, reportFigure as reportTableFigure } from './bench-report.mjs';
import { pressKeys, startWebDriverSession } from './bench-webdriver.mjs';

const KEYS = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) ?? 200);
// --only=open,typing,paste,turn runs some of the four.
// QUILLET_BENCH_FILL=20 types on a page with room instead, for comparison: the same keys without the flow.
const FILL = Number(process.env.QUILLET_BENCH_FILL ?? 230);
const ONLY = (process.argv.find((a) => a.startsWith('--only=')) ?? '--only=open,typing,paste,turn').slice(7).split(',');
const BINARY = resolve(process.env.QUILLET_BINARY ?? 'build/native/quillet');
const ENTER = '\uE007';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (v) => quantile(v, 0.5);
/** One figure in milliseconds for the common table. */
const reportFigure = (name, value, goal, note = '') => reportTableFigure({ name, value, unit: 'ms', goal, note });
const WORDS = ['ink', 'paper', 'river', 'quiet', 'lantern', 'maple', 'harbor', 'velvet', 'sparrow', 'orbit', 'meadow', 'cedar'];
const words = (n, from = 0) => Array.from({ length: n }, (_, i) => WORDS[((i + from) * 7) % WORDS.length]).join(' ');

// As the desktop tests run it: Xvfb has no GPU.
const { dir: home, env } = makeHome({ WEBKIT_DISABLE_COMPOSITING_MODE: '1' });

const { command, inPage, close } = await startWebDriverSession(BINARY, env);

async function waitFor(expression, timeoutMs = 30_000, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      if (await inPage(`return !!(${expression});`)) return;
    } catch {
      /* page still loading */
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
    await sleep(everyMs);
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
  // The button itself is clicked, not the point where it was: the shelf can
  // still move under the pointer as it comes back from a closed book.
  await waitFor(`document.querySelector('.mini-cover.new')`);
  await inPage(`document.querySelector('.mini-cover.new').click();`);
  await waitFor(`document.querySelector('.modal input')`);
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

/**
 * A notebook of `count` pages made from the shelf, each page holding the
 * paragraph `text` (or page n the n-th of a list), last shown at page
 * `lastPage`; the app is reloaded on the shelf afterwards.
 */
async function seedNotebook(title, count, text, lastPage) {
  await createAndOpen(title);
  await closeBook();
  await inPage(
    `${RECORDS}
     const put = (store, rec) => new Promise((ok, fail) => {
       const t = db.transaction(store, 'readwrite'); t.objectStore(store).put(rec); t.oncomplete = ok; t.onerror = () => fail(t.error); });
     for (let n = 1; n <= args[2]; n++) {
       const p = pages[n - 1] ?? { ...pages[0], id: crypto.randomUUID(), pageNumber: n };
       await put('pages', { ...p, contentHTML: '<p>' + (Array.isArray(args[1]) ? args[1][n - 1] : args[1]) + '</p>' });
     }
     await put('notebooks', { ...nb, lastPage: args[3] });
     db.close();`,
    title,
    text,
    count,
    lastPage,
  );
  // The interface's database layer keeps its own view of the records: it starts afresh.
  await command('POST', '/refresh', {});
  await waitFor(`document.querySelector('.home .mini-cover:not(.new)')`);
}

/** The engine's frame interval with nothing to do: the median of 120 requestAnimationFrame gaps. */
const IDLE_FRAME = `
  const stamps = [];
  await new Promise((done) => { const f = (ts) => { stamps.push(ts); if (stamps.length < 121) requestAnimationFrame(f); else done(); }; requestAnimationFrame(f); });
  const gaps = stamps.slice(1).map((s, i) => s - stamps[i]).sort((a, b) => a - b);
  const idleFrame = gaps[Math.floor(gaps.length / 2)];`;

/** Opening a notebook of 100 full pages at its middle spread. */
async function benchOpen() {
  const title = 'Hundred pages';
  // 100 words a page: less than a page holds.
  await seedNotebook(title, 100, words(100), 51);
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

/**
 * Turns of a notebook whose pages all hold text: ArrowRight then ArrowLeft
 * with the focus outside the page text, as a person turns by keyboard.
 */
async function benchTurn() {
  const title = 'Turning';
  const turns = Number(process.env.QUILLET_BENCH_TURNS ?? 8);
  // 130 words: text down most of every page, short of what flows on; no two pages alike.
  const count = 2 * Math.ceil(turns / 2) + 2;
  const texts = Array.from({ length: count }, (_, n) => words(130, n));
  await seedNotebook(title, count, texts, 1);
  await click('.home .mini-cover:not(.new)');
  await click('.cover-open');
  await waitFor(`${EDITABLE} && document.querySelector('.page-info')?.textContent === 'Page 1–2 / ${count}'`);
  // The first pull and push after mounting are over.
  await sleep(1500);
  const idle = await inPage(`${IDLE_FRAME} return idleFrame;`);
  const intervals = [];
  const toEditable = [];
  const perTurnDropped = [];
  let spread = 0;
  for (let i = 0; i < turns; i++) {
    // Forward over the first half, back over the second.
    const forward = i < Math.ceil(turns / 2);
    const to = forward ? spread + 1 : spread - 1;
    const info = `Page ${2 * to + 1}–${2 * to + 2} / ${count}`;
    await inPage(
      `const t = { t0: 0, stamps: [], leafOn: 0, leafOff: 0, editable: 0 };
       window.__turn = t;
       const on = () => !!document.querySelector('.flipper');
       new MutationObserver((list, obs) => {
         if (!t.leafOn && on()) t.leafOn = performance.now();
         if (t.leafOn && !t.leafOff && !on()) { t.leafOff = performance.now(); obs.disconnect(); }
       }).observe(document.querySelector('.spread'), { childList: true });
       window.addEventListener('keydown', (e) => { t.t0 = e.timeStamp; }, { capture: true, once: true });
       const frame = (ts) => {
         if (t.t0) t.stamps.push(ts);
         if (t.leafOff && ${EDITABLE} && document.querySelector('.page-info')?.textContent === args[0]) { t.editable = ts; return; }
         requestAnimationFrame(frame);
       };
       requestAnimationFrame(frame);`,
      info,
    );
    await pressKeys(command, forward ? '\uE014' : '\uE012');
    await waitFor(`window.__turn.editable > 0`, 20_000).catch(async (err) => {
      const seen = await inPage(
        `return [document.querySelector('.page-info')?.textContent, document.activeElement?.className, JSON.stringify({ ...window.__turn, stamps: window.__turn.stamps.length })];`,
      );
      throw new Error(`${err.message}; the view shows ${seen.join(' | ')}`);
    });
    const t = await inPage(`return window.__turn;`);
    // From the key's first frame on; the first gap starts at the key.
    const marks = [t.t0, ...t.stamps];
    const gaps = marks.slice(1).map((m, k) => m - marks[k]);
    intervals.push(...gaps.slice(1));
    perTurnDropped.push(gaps.slice(1).filter((g) => g > 2 * idle).length);
    toEditable.push(t.editable - t.t0);
    if (process.env.QUILLET_BENCH_TRACE) {
      console.log(
        JSON.stringify({
          turn: i,
          leafOn: t.leafOn - t.t0,
          leafOff: t.leafOff - t.t0,
          editable: t.editable - t.t0,
          gaps: gaps.map((g) => +g.toFixed(1)),
        }),
      );
    }
    spread = to;
    await sleep(800);
  }
  const dropped = perTurnDropped.reduce((a, b) => a + b, 0);
  const note = `${turns} turns by ArrowRight/ArrowLeft, text on both pages; ${intervals.length} frames from the key to the new spread editable; idle frame interval ${idle.toFixed(1)} ms`;
  const figure = (name, value, goal, extra = '') =>
    reportTableFigure({ name, value, unit: 'ms', goal, note: `${note}${extra}`, floor: 'view: idle frame interval' });
  reportTableFigure({
    name: 'view: idle frame interval',
    value: idle,
    unit: 'ms',
    goal: idle,
    note: 'median of 120 requestAnimationFrame gaps, nothing running',
    reference: true,
  });
  // A smooth turn has every frame at the display's interval: the goals are that interval and twice it.
  figure('view: page turn, median frame interval', median(intervals), idle);
  figure('view: page turn, p95 frame interval', quantile(intervals, 0.95), 2 * idle);
  figure('view: page turn, p99 frame interval', quantile(intervals, 0.99), 2 * idle);
  reportTableFigure({
    name: 'view: page turn, dropped frames per turn',
    value: dropped / turns,
    unit: 'frames',
    goal: 0,
    note: `frames over 2 × ${idle.toFixed(1)} ms; per turn ${perTurnDropped.join(', ')}`,
  });
  reportTableFigure({
    name: 'view: page turn, key to editable new spread',
    value: median(toEditable),
    unit: 'ms',
    goal: 60 + 720 + 2 * idle,
    note: `${note}; the 60 ms pause and 720 ms leaf are fixed, goal two frames beyond them; runs ${toEditable.map((r) => r.toFixed(0)).join(', ')} ms`,
  });
  await shootMidTurn(spread);
  await closeBook();
}

/** A screenshot of a turn caught in the middle of its leaf, for looking at. */
async function shootMidTurn(spread) {
  const out = resolve('build/bench/view-turn.png');
  mkdirSync(resolve('build/bench'), { recursive: true });
  for (let attempt = 0; attempt < 4; attempt++) {
    await pressKeys(command, spread === 0 ? '\uE014' : '\uE012');
    await waitFor(`document.querySelector('.flipper')`, 10_000, 10);
    await sleep(150 + 80 * attempt);
    // The X server's own picture: WebDriver's screenshot takes longer than the leaf.
    const caught = await inPage(`return !!document.querySelector('.flipper');`);
    const shot = spawnSync('import', ['-window', 'root', out]);
    await waitFor(`${EDITABLE}`, 20_000);
    spread = spread === 0 ? 1 : spread - 1;
    if (caught && shot.status === 0) {
      console.log(`turn screenshot: ${out}`);
      return;
    }
    await sleep(800);
  }
  console.log('turn screenshot: no leaf caught');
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
  const frame = await inPage(`${IDLE_FRAME}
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
    return idleFrame;`);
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
  if (ONLY.includes('turn')) await benchTurn();
  if (ONLY.includes('paste')) await benchPaste();
} finally {
  await close();
  removeHome(home);
}
