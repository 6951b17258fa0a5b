#!/usr/bin/env node
// `make bench`: runs every bench script, each appending its figures as JSON
// lines to the file QUILLET_BENCH_OUT names, and prints one table of them:
// figure, goal, value, its ratio to the engine floor of the same run, and the
// load average when it was taken. A script that fails or hangs shows as a
// failed row; the others still run. Each script's output is kept in
// build/bench/<script>.log.
//
// Usage: node scripts/bench.mjs [name-part ...]   (only the scripts whose name contains one)
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync, createWriteStream } from 'node:fs';
import { resolve } from 'node:path';
import { loadAverage } from './bench-report.mjs';

const OUT = resolve('build/bench');
const RESULTS = `${OUT}/figures.jsonl`;
// Programs with a window run on a private X server and D-Bus session, so
// the services they wake end with them.
const X = [
  'dbus-run-session',
  `--dbus-daemon=${resolve('scripts/quiet-dbus-daemon.sh')}`,
  '--',
  'xvfb-run',
  '-a',
  '-s',
  '-screen 0 1920x1080x24',
];
const MINUTE = 60_000;

/** Every bench script, the command that runs it and how long it may take. */
export const BENCH_SCRIPTS = [
  { script: 'bench-startup.mjs', command: [...X, 'node'], timeout: 6 * MINUTE },
  { script: 'bench-channel.mjs', command: [...X, 'node'], timeout: 8 * MINUTE },
  { script: 'bench-key-echo.mjs', command: [...X, 'node'], timeout: 8 * MINUTE },
  { script: 'bench-restore.mjs', command: ['node'], timeout: 3 * MINUTE },
  { script: 'bench-restore.mjs', args: ['--webkit'], command: [...X, 'node'], timeout: 3 * MINUTE },
  { script: 'bench-view.mjs', command: [...X, 'node'], timeout: 5 * MINUTE },
  { script: 'bench-folder-sync.mjs', command: ['node'], timeout: 3 * MINUTE },
  { script: 'bench-folder-sync.mjs', args: ['--webkit'], command: [...X, 'node'], timeout: 5 * MINUTE },
  { script: 'bench-pdf-export.mjs', command: ['node'], timeout: 6 * MINUTE },
  { script: 'bench-typing-latency.mjs', command: ['node'], timeout: 3 * MINUTE },
  { script: 'bench-typing-latency.mjs', args: ['--webkit'], command: [...X, 'node'], timeout: 4 * MINUTE },
];

function runOne({ script, args = [], command, timeout }, log) {
  return new Promise((done) => {
    const [program, ...rest] = command;
    const child = spawn(program, [...rest, `scripts/${script}`, ...args], {
      env: { ...process.env, QUILLET_BENCH_OUT: RESULTS },
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
    let tail = '';
    const keep = (d) => {
      log.write(d);
      tail = (tail + d).slice(-400);
    };
    child.stdout.on('data', keep);
    child.stderr.on('data', keep);
    const timer = setTimeout(() => {
      tail += `\nstopped after ${timeout / MINUTE} min`;
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        /* already gone */
      }
    }, timeout);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      done({ ok: code === 0, why: code === 0 ? '' : `${signal ?? `exit ${code}`}: ${lastLine(tail)}` });
    });
  });
}

const lastLine = (text) =>
  text
    .trim()
    .split('\n')
    .filter((l) => l.trim())
    .slice(-1)[0]
    ?.trim()
    .slice(0, 160) ?? '';

/** Reads the figures appended so far (a torn last line is skipped). */
function readFigures() {
  if (!existsSync(RESULTS)) return [];
  return readFileSync(RESULTS, 'utf8')
    .split('\n')
    .filter(Boolean)
    .flatMap((l) => {
      try {
        return [JSON.parse(l)];
      } catch {
        return [];
      }
    });
}

/** Has the figure met its goal? Higher is better only where the figure says so. */
export function meetsGoal(f) {
  return f.better === 'higher' ? f.value >= f.goal : f.value <= f.goal;
}

/** The rows of the table, in the order the figures came, failed scripts in place. */
export function tableRows(entries) {
  const figures = entries.filter((e) => !e.failed);
  const byName = new Map(figures.map((f) => [f.name, f]));
  return entries.map((e) => {
    if (e.failed) return [e.failed, '', 'FAILED', '', '', e.why];
    const floor = e.floor && byName.get(e.floor);
    const ratio = floor && floor.value ? `${(e.value / floor.value).toFixed(2)}×` : '';
    // A floor figure is what the engine allows, read against, not judged.
    const goal = e.reference ? 'reference' : `${e.better === 'higher' ? '≥' : '≤'} ${+Number(e.goal).toFixed(1)} ${e.unit}`;
    const value = `${e.value} ${e.unit}${e.reference ? '' : meetsGoal(e) ? ' ok' : ' MISSED'}`;
    return [e.name, goal, value, ratio, e.load ?? '', e.note ?? ''];
  });
}

function printTable(rows) {
  const head = ['figure', 'goal', 'value', 'to floor', 'load', 'note'];
  const all = [head, ...rows];
  const widths = head.map((_, i) => (i === 5 ? 0 : Math.max(...all.map((r) => String(r[i]).length))));
  const line = (r) => r.map((c, i) => (i === 5 ? String(c) : String(c).padEnd(widths[i]))).join(' | ');
  console.log(line(head));
  console.log(widths.map((w) => '-'.repeat(Math.max(w, 4))).join('-|-'));
  for (const r of rows) console.log(line(r));
}

async function main() {
  const only = process.argv.slice(2);
  mkdirSync(OUT, { recursive: true });
  writeFileSync(RESULTS, '');
  const entries = [];
  const started = Date.now();
  for (const step of BENCH_SCRIPTS) {
    const label = [step.script, ...(step.args ?? [])].join(' ');
    if (only.length && !only.some((o) => label.includes(o))) continue;
    if (!existsSync(`scripts/${step.script}`)) {
      entries.push({ failed: label, why: 'script not found' });
      continue;
    }
    const before = readFigures().length;
    process.stdout.write(`${label} (load ${loadAverage()}) … `);
    const log = createWriteStream(`${OUT}/${label.replace(/[^\w.-]+/g, '_')}.log`);
    const t0 = Date.now();
    const result = await runOne(step, log);
    log.end();
    const figures = readFigures().slice(before);
    console.log(`${result.ok ? 'done' : 'FAILED'} in ${((Date.now() - t0) / 1000).toFixed(0)} s`);
    entries.push(...figures);
    if (!result.ok) entries.push({ failed: label, why: result.why });
    else if (!figures.length) entries.push({ failed: label, why: 'reported no figure' });
  }
  console.log(
    `\nmake bench, ${new Date().toISOString()}, ${((Date.now() - started) / 60_000).toFixed(1)} min, load now ${loadAverage()}\n`,
  );
  printTable(tableRows(entries));
}

if (import.meta.url === `file://${process.argv[1]}`) await main();
