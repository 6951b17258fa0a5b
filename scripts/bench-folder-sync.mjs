#!/usr/bin/env node
// Times the Notebooks folder sync over a folder of 1,000 notebooks on disk:
// the first run that writes them all, a run with nothing to do, and a run
// after one notebook changed, with the files each run read and wrote.
// Run: node scripts/bench-folder-sync.mjs
//
// The engine runs in Node over the IndexedDB stand-in the unit tests use;
// its folder commands are the real-file double of the browser tests, so
// every listing, read and write touches a temporary folder on disk.

import 'fake-indexeddb/auto';
import { createRequire } from 'node:module';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';

const NOTEBOOKS = 1000;
const PAGES_EACH = 3;
const RUNS = 5;

const root = fileURLToPath(new URL('..', import.meta.url));
const require = createRequire(import.meta.url);
const { JSDOM } = require('jsdom');
globalThis.window = new JSDOM('<!doctype html><html><body></body></html>', { url: 'http://localhost/' }).window;

const dir = mkdtempSync(join(tmpdir(), 'quillet-folder-bench-'));
const server = await createServer({ root, configFile: false, logLevel: 'error', server: { middlewareMode: true, hmr: false }, appType: 'custom' });
try {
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

  const { notebook, page } = await server.ssrLoadModule('/web/data/test-support/fixtures.ts');
  const paragraph = '<p>The quick brown fox jumps over the lazy dog, <strong>twice</strong> and <em>again</em>.</p>';
  const notebooks = [];
  const pages = [];
  for (let i = 0; i < NOTEBOOKS; i++) {
    const nb = notebook({ id: `bench-notebook-${String(i).padStart(4, '0')}`, title: `Notebook ${i}` });
    notebooks.push(nb);
    for (let p = 0; p < PAGES_EACH; p++) pages.push(page(nb.id, p + 1, { id: `${nb.id}-page-${p}`, contentHTML: paragraph.repeat(8) }));
  }
  await db.notebooks.bulkAdd(notebooks);
  await db.pages.bulkAdd(pages);
  folder.setNotebooksFolder(dir);

  const timed = async () => {
    Object.assign(folderDoubleCounts, { lists: 0, reads: 0, writes: 0, removes: 0 });
    const start = performance.now();
    const result = await folder.syncNotebooksFolder();
    return { ms: performance.now() - start, result, counts: { ...folderDoubleCounts } };
  };
  const line = (label, r) =>
    console.log(
      `${label}: ${r.ms.toFixed(0)} ms; ${r.counts.lists} listings, ${r.counts.reads} files read, ${r.counts.writes} written, ${r.counts.removes} removed`,
    );

  const first = await timed();
  if (first.result.written !== NOTEBOOKS || readdirSync(dir).length !== NOTEBOOKS) throw new Error('the first run did not write every notebook');
  line(`first run, ${NOTEBOOKS} notebooks of ${PAGES_EACH} pages`, first);

  line('run with nothing to do', await timed());

  const changed = [];
  for (let run = 0; run < RUNS; run++) {
    await db.pages.update(`bench-notebook-0500-page-1`, { contentHTML: `<p>change ${run}</p>`, updatedAt: Date.now() });
    const r = await timed();
    if (r.result.written !== 1 || r.counts.reads !== 0) throw new Error(`expected one written and none read, got ${JSON.stringify(r)}`);
    changed.push(r);
  }
  changed.sort((a, b) => a.ms - b.ms);
  const median = changed[Math.floor(RUNS / 2)];
  line(`one notebook changed (median of ${RUNS}, best ${changed[0].ms.toFixed(0)} ms, worst ${changed[RUNS - 1].ms.toFixed(0)} ms)`, median);
} finally {
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
