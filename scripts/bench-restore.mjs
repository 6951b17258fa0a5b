#!/usr/bin/env node
// Times the restore of a large ".diary" file: a 300-page notebook with 50
// pictures, built by buildBackup and read back by restoreBackup, over the
// IndexedDB stand-in the unit tests use. Run: node scripts/bench-restore.mjs
//
// The interface modules are TypeScript, so Vite loads them; jsdom lends the
// sanitiser its DOM, as in the unit tests.

import 'fake-indexeddb/auto';
import { createRequire } from 'node:module';
import { randomBytes } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';
import { median, reportFigure } from './bench-report.mjs';

const PAGES = 300;
const PICTURES = 50;
const PICTURE_BYTES = 150_000;
const RUNS = 5;

const root = fileURLToPath(new URL('..', import.meta.url));
const require = createRequire(import.meta.url);
const { JSDOM } = require('jsdom');
globalThis.window = new JSDOM('<!doctype html><html><body></body></html>').window;

const server = await createServer({
  root,
  configFile: false,
  logLevel: 'error',
  server: { middlewareMode: true, hmr: false },
  appType: 'custom',
});
try {
  const { db } = await server.ssrLoadModule('/web/data/db.ts');
  const { buildBackup, restoreBackup } = await server.ssrLoadModule('/web/files/backup.ts');

  const id = 'bench-notebook-0001';
  await db.notebooks.add({ id, title: 'Bench', owner: 'Bench', startDate: '2024-01-01', theme: 'classic', createdAt: 1, updatedAt: 1 });
  const paragraph = '<p>The quick brown fox jumps over the lazy dog, <strong>twice</strong> and <em>again</em>.</p>';
  const pages = Array.from({ length: PAGES }, (_, i) => ({
    id: `bench-page-${i}`,
    notebookId: id,
    pageNumber: i + 1,
    title: `Page ${i + 1}`,
    date: '',
    contentHTML: paragraph.repeat(12),
    images:
      i % Math.floor(PAGES / PICTURES) === 0 && i / Math.floor(PAGES / PICTURES) < PICTURES
        ? [
            {
              id: `bench-img-${i}`,
              blob: new Blob([randomBytes(PICTURE_BYTES)], { type: 'image/jpeg' }),
              x: 10,
              y: 10,
              width: 200,
              height: 150,
              rotation: 0,
            },
          ]
        : [],
    shapes: [],
    ink: null,
    tags: ['bench'],
    bookmarked: false,
    createdAt: 1,
    updatedAt: 1,
  }));
  await db.pages.bulkAdd(pages);
  const pictures = pages.reduce((n, p) => n + p.images.length, 0);

  const t0 = performance.now();
  const file = await buildBackup(id);
  const built = performance.now() - t0;

  const times = [];
  for (let run = 0; run < RUNS; run++) {
    const start = performance.now();
    const restored = await restoreBackup(file);
    times.push(performance.now() - start);
    const count = await db.pages.where('notebookId').equals(restored.id).count();
    if (count !== PAGES) throw new Error(`restored ${count} pages, expected ${PAGES}`);
  }
  times.sort((a, b) => a - b);
  const mb = (file.size / 1048576).toFixed(1);
  const note = `${PAGES} pages, ${pictures} pictures, ${mb} MiB, IndexedDB stand-in (fake-indexeddb)`;
  reportFigure({ name: 'backup build (stand-in database)', value: built, unit: 'ms', goal: 1000, note });
  reportFigure({
    name: 'restore (stand-in database)',
    value: median(times),
    unit: 'ms',
    goal: 1000,
    note: `${note}; median of ${RUNS}, best ${times[0].toFixed(0)}, worst ${times[RUNS - 1].toFixed(0)}`,
  });
} finally {
  await server.close();
}
