#!/usr/bin/env node
// A 200 MB file through the command channel of the real app: written by
// `write_file_at` and read back by `read_diary`, each against the channel's
// raw throughput in the same run (the same bytes posted to a command name
// the app does not have: read in full, answered at once, nothing run).
//
// Usage: xvfb-run -a node scripts/bench-channel.mjs
import { mkdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { makeHome, median, removeHome, reportFigure } from './bench-report.mjs';
import { startWebDriverSession } from './bench-webdriver.mjs';
import { PAGE_CALL } from './page-call.mjs';

const BYTES = 200_000_000;
const RUNS = 3;
const { dir: home, env } = makeHome();
const folder = join(home, 'files');

// In the page: one ".diary"-like text of BYTES bytes, then each way timed.
const IN_PAGE = `${PAGE_CALL}
  const [bytes, dir, runs] = args;
  const line = '{"id":"page-0001","contentHTML":"<p>The quick brown fox jumps over the lazy dog.</p>"},\\n';
  const text = line.repeat(Math.ceil(bytes / line.length)).slice(0, bytes);
  const body = new TextEncoder().encode(text);
  // As the page's call layer takes an answer: a plain text decoded piece by
  // piece as it arrives (its parts after the first fetched one by one),
  // anything else parsed as JSON.
  const answerOf = async (name, r, plain = false) => {
    const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
    const parts = [];
    for await (const piece of answerPieces(name, r)) parts.push(decoder.decode(piece, { stream: true }));
    parts.push(decoder.decode());
    const text = parts.join('');
    return plain || (r.headers.get('Content-Type') ?? '').startsWith('text/plain') ? text : JSON.parse(text);
  };
  const timed = async (fn) => { const t0 = performance.now(); await fn(); return performance.now() - t0; };
  const out = { raw: [], write: [], read: [], readBegins: [], rawDown: [] };
  // The way back has a raw rate of its own: the app's largest asset, served
  // from memory by the same kind of scheme answer, fetched until as many
  // bytes came in, each taken in as the call layer takes a plain text.
  const assets = [...document.querySelectorAll('script[src], link[rel=modulepreload][href]')].map((e) => e.src || e.href);
  let asset = null;
  let assetBytes = 0;
  for (const url of assets) {
    const size = (await (await fetch(url, { cache: 'no-store' })).arrayBuffer()).byteLength;
    if (size > assetBytes) [asset, assetBytes] = [url, size];
  }
  if (!asset) throw new Error('the page has no script asset to fetch');
  for (let i = 0; i < runs; i++) {
    out.raw.push(await timed(async () => {
      // One message, as the engine carries a body: the channel's own floor.
      const r = await post('bench_raw_bytes', body, { 'Content-Type': 'application/octet-stream' });
      await r.text();
      if (r.ok) throw new Error('the raw call ran a command');
    }));
    out.rawDown.push(await timed(async () => {
      for (let got = 0; got < bytes; got += assetBytes) {
        const r = await fetch(asset, { cache: 'no-store' });
        if ((await answerOf(asset, r, true)).length === 0) throw new Error('the asset came back empty');
      }
    }));
    out.write.push(await timed(async () => {
      const r = await sendCall('write_file_at', body, { 'Content-Type': 'application/octet-stream', 'x-path': encodeURIComponent(dir + '/bench.diary') });
      if (!r.ok) throw new Error('write_file_at: ' + await r.text());
      await r.text();
    }));
    out.read.push(await timed(async () => {
      const t0 = performance.now();
      const r = await sendCall('read_diary', JSON.stringify({ dir, name: 'bench.diary' }), { 'Content-Type': 'application/json' });
      // Until here the shell read and checked the file; the rest is the
      // answer on its way and taken in.
      out.readBegins.push(performance.now() - t0);
      if (!r.ok) throw new Error('read_diary: ' + await r.text());
      const back = await answerOf('read_diary', r);
      if (back.length !== text.length || back !== text) throw new Error('read_diary answered other text');
    }));
  }
  out.assetBytes = assetBytes;
  return out;`;

const session = await startWebDriverSession(resolve(process.env.QUILLET_BINARY ?? 'build/native/quillet'), env);
try {
  await session.waitFor(`document.readyState === 'complete' && !!document.querySelector('#root')`);
  mkdirSync(folder, { recursive: true });
  const out = await session.inPage(IN_PAGE, BYTES, folder, RUNS);
  if (statSync(join(folder, 'bench.diary')).size !== BYTES) throw new Error('the written file has the wrong size');
  const mbps = (ms) => BYTES / 1e6 / (ms / 1000);
  const raw = mbps(median(out.raw));
  const runs = (ms) => ms.map((m) => (m / 1000).toFixed(1)).join(', ');
  const note = (ms) =>
    `${mbps(median(ms)).toFixed(0)} MB/s of the channel's raw ${raw.toFixed(0)} MB/s (200 MB posted to a name with no command), median of ${RUNS}; runs ${runs(ms)} s against raw ${runs(out.raw)} s`;
  reportFigure({
    name: '200 MB through write_file_at',
    value: (mbps(median(out.write)) / raw) * 100,
    unit: '%',
    goal: 80,
    better: 'higher',
    note: note(out.write),
  });
  const rawDown = mbps(median(out.rawDown));
  reportFigure({
    name: "channel's raw download",
    reference: true,
    value: rawDown,
    unit: 'MB/s',
    goal: 0,
    note: `200 MB as ${Math.ceil(BYTES / out.assetBytes)} fetches of the app's largest asset (${(out.assetBytes / 1e6).toFixed(1)} MB, from memory), decoded as it arrives, so it counts a request's own cost too; median of ${RUNS}; runs ${runs(out.rawDown)} s`,
  });
  reportFigure({
    name: '200 MB through read_diary',
    value: (mbps(median(out.read)) / raw) * 100,
    unit: '%',
    goal: 80,
    better: 'higher',
    note: `${note(out.read)}; ${((mbps(median(out.read)) / rawDown) * 100).toFixed(0)} % of the raw download; the answer began after ${runs(out.readBegins)} s (the file read and checked in the shell)`,
  });
} finally {
  await session.close();
  removeHome(home);
}
