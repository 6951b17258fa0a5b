#!/usr/bin/env node
// Times the Notebooks folder sync over a folder of 1,000 notebooks on disk:
// the first run that writes them all, a run with nothing to do, and a run
// after one notebook changed, with the files each run read and wrote.
//
// Usage: node scripts/bench-folder-sync.mjs
//        xvfb-run -a dbus-run-session node scripts/bench-folder-sync.mjs --webkit
// The first form runs the engine in Node over the IndexedDB stand-in the
// unit tests use; its folder commands are the real-file double of the
// browser tests, so every listing, read and write touches a temporary
// folder on disk. The second runs the built app (make build) through
// WebKitWebDriver, with WebKitGTK's own IndexedDB and the shell's folder
// commands, each run started by the dialog's "Save now" and timed in the
// page to the message it shows.
// With QUILLET_BENCH_OUT set, each timing is also appended to that file as
// one JSON line {name, value, unit, goal, note}.

import 'fake-indexeddb/auto';
import { createRequire } from 'node:module';
import { appendFileSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';

const NOTEBOOKS = 1000;
const PAGES_EACH = 3;
const RUNS = 5;
/** The most a run after one notebook changed may take (ms). */
const CHANGED_GOAL_MS = 300;
const WEBKIT = process.argv.includes('--webkit');
const ENGINE = WEBKIT ? 'WebKitGTK app' : 'Node';
const PARAGRAPH = '<p>The quick brown fox jumps over the lazy dog, <strong>twice</strong> and <em>again</em>.</p>';

const root = fileURLToPath(new URL('..', import.meta.url));
const require = createRequire(import.meta.url);
const { JSDOM } = require('jsdom');
globalThis.window = new JSDOM('<!doctype html><html><body></body></html>', { url: 'http://localhost/' }).window;

const dir = mkdtempSync(join(tmpdir(), 'quillet-folder-bench-'));
const server = await createServer({
  root,
  configFile: false,
  logLevel: 'error',
  server: { middlewareMode: true, hmr: false },
  appType: 'custom',
});

/** The library: NOTEBOOKS notebooks of PAGES_EACH pages, as records. */
async function library() {
  const { notebook, page } = await server.ssrLoadModule('/web/data/test-support/fixtures.ts');
  const notebooks = [];
  const pages = [];
  for (let i = 0; i < NOTEBOOKS; i++) {
    const nb = notebook({ id: `bench-notebook-${String(i).padStart(4, '0')}`, title: `Notebook ${i}` });
    notebooks.push(nb);
    for (let p = 0; p < PAGES_EACH; p++) pages.push(page(nb.id, p + 1, { id: `${nb.id}-page-${p}`, contentHTML: PARAGRAPH.repeat(8) }));
  }
  return { notebooks, pages };
}

const CHANGED_PAGE = 'bench-notebook-0500-page-1';

/**
 * The engine in Node: `sync` runs once and answers its time and what the
 * folder commands did; `change` edits one page.
 */
async function nodeEngine() {
  const { db } = await server.ssrLoadModule('/web/data/db.ts');
  const folder = await server.ssrLoadModule('/web/files/folder.ts');
  const { runFolderCommand, folderDoubleCounts } = await server.ssrLoadModule('/tests/e2e/support/folder-commands-double.ts');
  folder.replaceFolderCommands({
    available: () => true,
    call: (name, args, headers = {}) =>
      runFolderCommand(name, args ?? {}, Object.fromEntries(Object.entries(headers).map(([k, v]) => [k, encodeURIComponent(v)]))),
    pickFolder: async () => dir,
    reveal: async () => {},
  });
  const { notebooks, pages } = await library();
  await db.notebooks.bulkAdd(notebooks);
  await db.pages.bulkAdd(pages);
  folder.setNotebooksFolder(dir);
  return {
    async sync() {
      Object.assign(folderDoubleCounts, { lists: 0, reads: 0, writes: 0, removes: 0 });
      const start = performance.now();
      const result = await folder.syncNotebooksFolder();
      return { ms: performance.now() - start, written: result.written, counts: { ...folderDoubleCounts } };
    },
    change: (run) => db.pages.update(CHANGED_PAGE, { contentHTML: `<p>change ${run}</p>`, updatedAt: Date.now() }),
    close: async () => {},
  };
}

// In the page: one press of "Save now", timed to the banner message it brings.
const SAVE_NOW = `
  document.querySelector('.top-banner .banner-x')?.click();
  while (document.querySelector('.top-banner')) await new Promise((ok) => requestAnimationFrame(ok));
  const button = [...document.querySelectorAll('.modal[aria-label="Notebooks folder"] button')].find((b) => b.textContent === 'Save now');
  let observer;
  const shown = new Promise((ok) => {
    observer = new MutationObserver(() => {
      const text = document.querySelector('.top-banner span')?.textContent;
      if (text) ok(text);
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  });
  const start = performance.now();
  button.click();
  const text = await shown;
  observer.disconnect();
  return { ms: performance.now() - start, text };`;

/**
 * The built app in WebKitGTK. The library goes straight into the app's
 * IndexedDB, so no write hook of the page schedules a run of its own; each
 * run is a press of "Save now". The shell counts no reads: none can happen,
 * since the folder holds only the app's own files; a file written is one
 * whose modification time moved.
 */
async function webkitEngine() {
  const { DesktopSession, OPEN_DATABASE_IN_PAGE, makeHome, seedDatabase } = await server.ssrLoadModule('/tests/e2e/desktop-harness.ts');
  const home = makeHome();
  const session = await DesktopSession.start(home.env);
  // The first run writes a thousand files in one press.
  await session.command('POST', '/timeouts', { script: 300_000 });
  const { notebooks, pages } = await library();
  await session.waitFor(`!!document.querySelector('.home') && performance.now() > 5000`, 30_000);
  await seedDatabase(session, notebooks, pages);
  await session.run(`localStorage.setItem('qv:folder:path', arguments[0]);`, dir);
  await session.run(`document.querySelector('.menu-btn').click();`);
  await session.waitFor(`!!document.querySelector('.home-menu')`);
  await session.run(
    `[...document.querySelectorAll('.home-menu [role="menuitem"]')].find((b) => b.textContent.includes('Notebooks folder…')).click();`,
  );
  await session.waitFor(`!!document.querySelector('.modal[aria-label="Notebooks folder"]')`);
  const times = () => new Map(readdirSync(dir).map((n) => [n, statSync(join(dir, n)).mtimeMs]));
  return {
    async sync() {
      const before = times();
      const { ms, text } = await session.runAsync(SAVE_NOW);
      const written = /^(\d+) notebooks? saved to the folder\.$/.exec(text);
      if (!written) throw new Error(`the run reported: ${text}`);
      const after = times();
      const changed = [...after].filter(([n, t]) => before.get(n) !== t).length;
      return { ms, written: Number(written[1]), counts: { lists: 2, reads: 0, writes: changed, removes: 0 } };
    },
    change: (run) =>
      session.runAsync(
        `${OPEN_DATABASE_IN_PAGE}
         const tx = db.transaction('pages', 'readwrite');
         const store = tx.objectStore('pages');
         const get = store.get(args[0]);
         get.onsuccess = () => store.put({ ...get.result, contentHTML: '<p>change ' + args[1] + '</p>', updatedAt: Date.now() });
         await new Promise((ok, fail) => { tx.oncomplete = ok; tx.onerror = () => fail(tx.error); });
         db.close();`,
        CHANGED_PAGE,
        run,
      ),
    close: async () => {
      await session.close();
      home.remove();
    },
  };
}

const line = (label, r) =>
  console.log(`${ENGINE}, ${label}: ${r.ms.toFixed(0)} ms; ${r.counts.reads} files read, ${r.counts.writes} written`);
const record = (name, r, goal, note) => {
  if (!process.env.QUILLET_BENCH_OUT) return;
  const counts = `${r.counts.reads} files read, ${r.counts.writes} written; load average ${loadavg()[0].toFixed(1)}`;
  const figure = {
    name: `folder sync (${ENGINE}): ${name}`,
    value: Math.round(r.ms),
    unit: 'ms',
    goal,
    note: note ? `${note}; ${counts}` : counts,
  };
  appendFileSync(process.env.QUILLET_BENCH_OUT, JSON.stringify(figure) + '\n');
};

let engine;
try {
  engine = WEBKIT ? await webkitEngine() : await nodeEngine();

  const first = await engine.sync();
  if (first.written !== NOTEBOOKS || readdirSync(dir).length !== NOTEBOOKS) throw new Error('the first run did not write every notebook');
  line(`first run, ${NOTEBOOKS} notebooks of ${PAGES_EACH} pages`, first);
  record('first run, 1,000 notebooks', first, null, 'no goal set; writes every file');

  const idle = await engine.sync();
  line('run with nothing to do', idle);
  record('run with nothing to do, 1,000 notebooks', idle, null, 'no goal set');

  const changed = [];
  for (let run = 0; run < RUNS; run++) {
    await engine.change(run);
    const r = await engine.sync();
    if (r.written !== 1 || r.counts.writes !== 1 || r.counts.reads !== 0)
      throw new Error(`expected one written and none read, got ${JSON.stringify(r)}`);
    changed.push(r);
  }
  changed.sort((a, b) => a.ms - b.ms);
  const median = changed[Math.floor(RUNS / 2)];
  const spread = `median of ${RUNS}, best ${changed[0].ms.toFixed(0)} ms, worst ${changed[RUNS - 1].ms.toFixed(0)} ms`;
  line(`one notebook changed (${spread})`, median);
  record('one of 1,000 notebooks changed', median, CHANGED_GOAL_MS, spread);
} finally {
  await engine?.close();
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
