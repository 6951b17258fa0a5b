#!/usr/bin/env node
// Start-up, memory and idle CPU of the real app against the engine floor (a
// minimal WebKitGTK window on a one-line page, scripts/bench-floor.c, built
// here), both started the same way: by WebKitWebDriver under this X server,
// in turn, so a change of the machine's load falls on both alike.
//
// - exec to an interactive shelf: from the exec of the program (stamped by a
//   wrapper) to the page's "shelf-interactive" performance mark, against the
//   floor's first frame ("painted" mark);
// - total PSS of the program's process tree (UI, web and network processes,
//   /proc/<pid>/smaps_rollup) idle on the shelf and with a 100-page notebook
//   open, with what libLLVM and the speech voices (libflite) take of it;
// - CPU of the whole tree over 10 s idle on the shelf and in the notebook;
// - the same start and memory with WebKit's compositing forced on, the
//   price of the other hardware-acceleration policy on this machine.
//
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" node scripts/bench-startup.mjs
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { makeHome, median, removeHome, reportFigure } from './bench-report.mjs';
import { descendants, startWebDriverSession } from './bench-webdriver.mjs';

const RUNS = Number(process.env.QUILLET_BENCH_RUNS ?? 5);
const APP = resolve(process.env.QUILLET_BINARY ?? 'build/native/quillet');
const OUT = resolve('build/bench');
const FLOOR = join(OUT, 'bench-floor');
const STAMP_EXEC = join(OUT, 'stamp-exec.sh');
const IDLE_SECONDS = 10;
const TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

mkdirSync(OUT, { recursive: true });
execFileSync('sh', ['-c', `cc -O2 -Wall -Wextra scripts/bench-floor.c -o "${FLOOR}" $(pkg-config --cflags --libs webkit2gtk-4.1)`], {
  stdio: 'inherit',
});
// The exec moment, stamped in wall-clock nanoseconds just before the program
// replaces the wrapper (same process, so the pid is the program's).
writeFileSync(STAMP_EXEC, '#!/bin/sh\ndate +%s%N > "$QUILLET_BENCH_STAMP"\nexec "$QUILLET_BENCH_EXEC" "$@"\n');
chmodSync(STAMP_EXEC, 0o755);

const comm = (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim();

/** PSS of each process in MiB, and the part libLLVM and libflite* take. */
function pssOf(pids) {
  let total = 0;
  let llvm = 0;
  let flite = 0;
  const parts = [];
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kib = Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      if (!kib) continue;
      total += kib;
      parts.push(`${comm(pid)} ${(kib / 1024).toFixed(0)}`);
      let mapping = '';
      for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
        if (/^[0-9a-f]+-[0-9a-f]+ /.test(line)) mapping = line;
        else if (line.startsWith('Pss:')) {
          const v = Number(line.split(/\s+/)[1]);
          if (mapping.includes('libLLVM')) llvm += v;
          else if (mapping.includes('libflite')) flite += v;
        }
      }
    } catch {
      /* gone meanwhile */
    }
  }
  const mib = (k) => k / 1024;
  return { total: mib(total), llvm: mib(llvm), flite: mib(flite), parts: parts.join(', ') };
}

/** CPU seconds each process has used so far. */
function cpuSeconds(pids) {
  const used = new Map();
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      used.set(pid, (Number(f[11]) + Number(f[12])) / TICKS);
    } catch {
      /* gone meanwhile */
    }
  }
  return used;
}

/** Share of one core the tree used over `seconds`, in %, and each busy process's share. */
async function idleCpu(driverPid, seconds) {
  const pids = descendants(driverPid);
  const before = cpuSeconds(pids);
  await sleep(seconds * 1000);
  const after = cpuSeconds(pids);
  let total = 0;
  const parts = [];
  for (const [pid, t] of after) {
    const pct = ((t - (before.get(pid) ?? t)) / seconds) * 100;
    total += pct;
    if (pct > 0) parts.push(`${comm(pid)} ${pct.toFixed(1)}`);
  }
  return { value: total, note: `whole tree over ${seconds} s, % of one core${parts.length ? `; ${parts.join(', ')}` : ''}` };
}

/**
 * Starts `program` through WebDriver on a fresh home and waits for the page's
 * performance `mark`; answers the session and the milliseconds from exec.
 */
async function start(program, mark, policy) {
  const { dir: home, env } = makeHome({ QUILLET_BENCH_EXEC: program });
  const stamp = join(home, 'exec-stamp');
  env.QUILLET_BENCH_STAMP = stamp;
  delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  if (policy) env.QUILLET_HARDWARE_ACCELERATION = policy;
  else delete env.QUILLET_HARDWARE_ACCELERATION;
  const session = await startWebDriverSession(STAMP_EXEC, env);
  const at = await session.waitFor(
    `performance.getEntriesByName(${JSON.stringify(mark)}).length && performance.timeOrigin + performance.getEntriesByName(${JSON.stringify(mark)})[0].startTime`,
  );
  const ms = at - Number(readFileSync(stamp, 'utf8')) / 1e6;
  const close = async () => {
    await session.close();
    removeHome(home);
  };
  return { session, ms, close };
}

/**
 * Fresh starts of the floor and the app in turn, `runs` of each, so both
 * meet the same load as it changes; answers each one's median and runs.
 * The floor's last start is handed to `lastFloor` and closed before the
 * app's last start, which is left running for the caller.
 */
async function startsInTurn(floor, app, runs, lastFloor = async () => {}) {
  const floorTimes = [];
  const appTimes = [];
  for (let i = 0; ; i++) {
    const f = await start(...floor);
    floorTimes.push(f.ms);
    if (i === runs - 1) await lastFloor(f);
    await f.close();
    const a = await start(...app);
    appTimes.push(a.ms);
    if (i === runs - 1) {
      return { floor: { ms: median(floorTimes), times: floorTimes }, app: { ms: median(appTimes), times: appTimes, last: a } };
    }
    await a.close();
  }
}

/** Waits for the page to settle, then measures the tree's memory. */
async function settledPss(run) {
  await sleep(3000);
  return pssOf(descendants(run.session.driverPid));
}

const pssNote = (p) => `libLLVM ${p.llvm.toFixed(1)}, libflite ${p.flite.toFixed(1)}; ${p.parts}`;
const spread = (times) => `runs ${times.map((t) => t.toFixed(0)).join(', ')}`;

/** Opens a new notebook of `pages` pages from the shelf and waits for its spread. */
async function openNotebook({ command, inPage, waitFor }, pages) {
  const click = async (css) => {
    const el = await command('POST', '/element', { using: 'css selector', value: css });
    await command('POST', `/element/${Object.values(el)[0]}/click`, {});
  };
  await click('.mini-cover.new');
  await waitFor(`!!document.querySelector('.modal input')`);
  const input = await command('POST', '/element', { using: 'css selector', value: '.modal input' });
  await command('POST', `/element/${Object.values(input)[0]}/value`, { text: 'Bench notebook\uE007' });
  await waitFor(`!!document.querySelector('.cover-stage')`);
  // The pages go straight into the app's database, as a restore would put
  // them, before the book is opened and reads them.
  await inPage(
    `const db = await new Promise((ok, fail) => { const r = indexedDB.open('quillet'); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
     const first = await new Promise((ok) => { const q = db.transaction('pages').objectStore('pages').getAll(); q.onsuccess = () => ok(q.result[0]); });
     const text = '<p>The morning was quiet and the light came in low over the fields, and we walked on.</p>'.repeat(10);
     const tx = db.transaction('pages', 'readwrite');
     const store = tx.objectStore('pages');
     for (let n = 1; n <= args[0]; n++) store.put({ ...first, id: n === 1 ? first.id : first.id + '-' + n, pageNumber: n, contentHTML: text });
     await new Promise((ok, fail) => { tx.oncomplete = ok; tx.onerror = () => fail(tx.error); });
     db.close();`,
    pages,
  );
  await click('.cover-open');
  await waitFor(
    `document.querySelectorAll('.half .ProseMirror').length === 2 && document.querySelector('.page-info')?.textContent.endsWith('/ ${pages}')`,
  );
}

// The floor and the app, with compositing as the app chooses here.
let floorPss;
let floorCpu;
const { floor: floorOff, app } = await startsInTurn([FLOOR, 'painted', 'never'], [APP, 'shelf-interactive'], RUNS, async (last) => {
  floorPss = await settledPss(last);
  floorCpu = await idleCpu(last.session.driverPid, IDLE_SECONDS);
});
reportFigure({
  name: 'engine floor: exec to first paint',
  reference: true,
  value: floorOff.ms,
  unit: 'ms',
  goal: 700,
  note: `compositing off; ${spread(floorOff.times)}`,
});
reportFigure({ name: 'engine floor: PSS', reference: true, value: floorPss.total, unit: 'MiB', goal: 200, note: pssNote(floorPss) });
reportFigure({ name: 'engine floor: idle CPU', reference: true, unit: '%', goal: 1, ...floorCpu });

reportFigure({
  name: 'exec to an interactive shelf',
  value: app.ms,
  unit: 'ms',
  goal: Math.min(700, 1.3 * floorOff.ms),
  floor: 'engine floor: exec to first paint',
  note: `goal min(700, 1.3 × floor); policy as detected; ${spread(app.times)}`,
});
const shelfPss = await settledPss(app.last);
reportFigure({
  name: 'PSS idle on the shelf',
  value: shelfPss.total,
  unit: 'MiB',
  goal: 200,
  floor: 'engine floor: PSS',
  note: pssNote(shelfPss),
});
reportFigure({
  name: 'idle CPU on the shelf',
  unit: '%',
  goal: 1,
  floor: 'engine floor: idle CPU',
  ...(await idleCpu(app.last.session.driverPid, IDLE_SECONDS)),
});
try {
  await openNotebook(app.last.session, 100);
  const bookPss = await settledPss(app.last);
  reportFigure({
    name: 'PSS with a 100-page notebook open',
    value: bookPss.total,
    unit: 'MiB',
    goal: 250,
    floor: 'engine floor: PSS',
    note: pssNote(bookPss),
  });
  reportFigure({
    name: 'idle CPU in an open notebook',
    unit: '%',
    goal: 1,
    floor: 'engine floor: idle CPU',
    ...(await idleCpu(app.last.session.driverPid, IDLE_SECONDS)),
  });
} finally {
  await app.last.close();
}

// The other policy's price: compositing forced on for both.
const compositedRuns = Math.max(1, Math.ceil(RUNS / 2));
const { floor: floorOn, app: appOn } = await startsInTurn(
  [FLOOR, 'painted', 'always'],
  [APP, 'shelf-interactive', 'always'],
  compositedRuns,
);
reportFigure({
  name: 'engine floor, compositing on: exec to first paint',
  reference: true,
  value: floorOn.ms,
  unit: 'ms',
  goal: 700,
  note: spread(floorOn.times),
});
const onPss = await settledPss(appOn.last);
await appOn.last.close();
reportFigure({
  name: 'compositing on: exec to an interactive shelf',
  value: appOn.ms,
  unit: 'ms',
  goal: 700,
  floor: 'engine floor: exec to first paint',
  note: spread(appOn.times),
});
reportFigure({
  name: 'compositing on: PSS idle on the shelf',
  value: onPss.total,
  unit: 'MiB',
  goal: 200,
  floor: 'engine floor: PSS',
  note: pssNote(onPss),
});
