#!/usr/bin/env node
// Times the build and restore of a large ".diary" file: a 300-page notebook
// with 50 pictures (tests/e2e/fixtures/backup-host/round-trip.ts), over the
// IndexedDB stand-in the unit tests use, or with --webkit in the app's own
// window (the test build that takes another start page) over WebKitGTK's
// IndexedDB on disk. (MiniBrowser's automation sessions are ephemeral, and
// WebKit's ephemeral IndexedDB stores no pictures.)
//
// Usage: node scripts/bench-restore.mjs
//        xvfb-run -a node scripts/bench-restore.mjs --webkit
//
// In Node the interface modules are TypeScript, so Vite loads them; jsdom
// lends the sanitiser its DOM, as in the unit tests.
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';
import { serveBenchHost } from './bench-host.mjs';
import { makeHome, median, removeHome, reportFigure } from './bench-report.mjs';
import { startWebDriverSession } from './bench-webdriver.mjs';

const RUNS = 5;
const WEBKIT = process.argv.includes('--webkit');
const REMOTE_TEST = resolve('build/native/quillet-remote-test');

async function inNode() {
  await import('fake-indexeddb/auto');
  const require = createRequire(import.meta.url);
  const { JSDOM } = require('jsdom');
  globalThis.window = new JSDOM('<!doctype html><html><body></body></html>').window;
  const server = await createServer({
    root: fileURLToPath(new URL('..', import.meta.url)),
    configFile: false,
    logLevel: 'error',
    server: { middlewareMode: true, hmr: false },
    appType: 'custom',
  });
  try {
    const { timeBackupRoundTrip } = await server.ssrLoadModule('/tests/e2e/fixtures/backup-host/round-trip.ts');
    return await timeBackupRoundTrip(RUNS);
  } finally {
    await server.close();
  }
}

async function inWebKit() {
  const { url, server } = await serveBenchHost('backup-host');
  const { dir: home, env } = makeHome({ QUILLET_TEST_START_URL: url });
  const session = await startWebDriverSession(REMOTE_TEST, env);
  try {
    await session.waitFor('!!window.__backupBench');
    return await session.inPage(`return window.__backupBench(args[0]);`, RUNS);
  } finally {
    await session.close();
    server.close();
    removeHome(home);
  }
}

const result = WEBKIT ? await inWebKit() : await inNode();
const where = WEBKIT ? 'WebKitGTK IndexedDB' : 'stand-in database';
const times = [...result.restoreMs].sort((a, b) => a - b);
const note = `300 pages, ${result.pictures} pictures, ${(result.fileBytes / 1048576).toFixed(1)} MiB`;
reportFigure({ name: `backup build (${where})`, value: result.builtMs, unit: 'ms', goal: 1000, note });
reportFigure({
  name: `restore (${where})`,
  value: median(times),
  unit: 'ms',
  goal: 1000,
  note: `${note}; median of ${RUNS}, best ${times[0].toFixed(0)}, worst ${times[RUNS - 1].toFixed(0)}`,
});
