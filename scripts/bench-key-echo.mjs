#!/usr/bin/env node
// Keys typed into the real app's window while read_diary reads and
// write_file_at writes 200 MiB: the longest wait between two echoes of the
// typed keys in the page. Typing is X input (xdotool), so a UI process held
// by a large body shows as it would to a user.
//
// Usage: xvfb-run -a node scripts/bench-key-echo.mjs
import { spawn, spawnSync } from 'node:child_process';
import { closeSync, mkdirSync, openSync, statSync, writeSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { makeHome, removeHome, reportFigure } from './bench-report.mjs';
import { descendants, startWebDriverSession } from './bench-webdriver.mjs';
import { echoesBetween, largestGap, READ_THEN_WRITE, TYPING_FIELD, typeUntilDone } from './key-echo.mjs';

const MIB = 1024 * 1024;
const BYTES = 200 * MIB;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const { dir: home, env } = makeHome();
const folder = join(home, 'Notebooks');
mkdirSync(folder, { recursive: true });
const fd = openSync(join(folder, 'Big one.diary'), 'w');
const chunk = Buffer.alloc(MIB, 'a');
for (let i = 0; i < BYTES / MIB; i++) writeSync(fd, chunk);
closeSync(fd);

// Focus and activation need a window manager; a bare X server has none.
const wm = spawnSync('wmctrl', ['-m']).status === 0 ? null : spawn('openbox', [], { stdio: 'ignore' });

/** The app's window: the one whose process the driver started. */
async function appWindow(driverPid) {
  for (let i = 0; i < 200; i++) {
    const ours = new Set(descendants(driverPid));
    const ids = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Vellora: Quillet$'], { encoding: 'utf8' }).stdout.split('\n');
    for (const id of ids.filter(Boolean)) {
      if (ours.has(Number(spawnSync('xdotool', ['getwindowpid', id], { encoding: 'utf8' }).stdout.trim()))) return id;
    }
    await sleep(100);
  }
  throw new Error('the app window did not appear');
}

const session = await startWebDriverSession(resolve(process.env.QUILLET_BINARY ?? 'build/native/quillet'), env);
try {
  await session.waitFor(`document.readyState === 'complete' && !!document.querySelector('#root')`);
  const run = (script, ...args) => session.command('POST', '/execute/sync', { script, args });
  const id = await appWindow(session.driverPid);
  await run(TYPING_FIELD);
  const target = join(folder, 'Written.diary');
  await run(READ_THEN_WRITE, folder, 'Big one.diary', target, BYTES);
  const { bursts, result, steps } = await typeUntilDone(run, id);
  if (!result.read?.ok || result.read.bytes !== BYTES) throw new Error(`read_diary: ${JSON.stringify(result)}`);
  if (!result.write?.ok || statSync(target).size !== BYTES) throw new Error(`write_file_at: ${JSON.stringify(result)}`);
  const phase = (from, to) =>
    `${largestGap(bursts, from, to).toFixed(0)} ms in ${((to - from) / 1000).toFixed(1)} s (${echoesBetween(bursts, from, to)} echoes)`;
  reportFigure({
    name: 'key echo while 200 MiB are read and written, longest wait',
    value: largestGap(bursts),
    unit: 'ms',
    goal: 100,
    note: `keys typed 25 ms apart through X; while read_diary runs ${phase(steps.read, steps.write)}, while write_file_at runs ${phase(steps.write, steps.end)}`,
  });
} finally {
  await session.close();
  wm?.kill();
  removeHome(home);
}
