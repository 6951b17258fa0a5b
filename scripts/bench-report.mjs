// One figure of a benchmark: printed, and when QUILLET_BENCH_OUT names a
// file (scripts/bench.mjs sets it), appended there as one JSON line for the
// table. Every bench script reports through this.
import { appendFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/** The one-minute load average now, for reading a figure taken on a busy machine. */
export function loadAverage() {
  return Number(readFileSync('/proc/loadavg', 'utf8').split(' ')[0]);
}

/**
 * Reports one figure. `unit` is "ms", "MiB", "%" or "s"; `goal` the number
 * it should stay under (or reach, with `better: 'higher'`); `floor` names the
 * engine-floor figure it is read against, when there is one; `reference`
 * marks an engine-floor figure itself.
 */
export function reportFigure({ name, value, unit, goal, note = '', floor, better, reference }) {
  const line = { name, value: Math.round(value * 10) / 10, unit, goal, note, load: loadAverage() };
  if (floor) line.floor = floor;
  if (better) line.better = better;
  if (reference) line.reference = true;
  console.log(`${name}: ${line.value} ${unit} (goal ${better === 'higher' ? '≥' : '≤'} ${goal} ${unit})${note ? `; ${note}` : ''}`);
  if (process.env.QUILLET_BENCH_OUT) appendFileSync(process.env.QUILLET_BENCH_OUT, `${JSON.stringify(line)}\n`);
}

/** The `q` quantile (0 … 1) of the numbers, by nearest rank. */
export function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}

/** The middle of the values (the upper middle for an even count). */
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** A private home for one run of the app: its own configuration, web data and cache; `extra` joins the environment. */
export function makeHome(extra = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'quillet-bench-'));
  const env = {
    ...process.env,
    XDG_CONFIG_HOME: join(dir, 'config'),
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_CACHE_HOME: join(dir, 'cache'),
    GDK_BACKEND: 'x11',
    ...extra,
  };
  return { dir, env };
}

/** Removes a run's private home; a folder a desktop service still holds open is left for the system's temp cleaning. */
export function removeHome(dir) {
  try {
    rmSync(dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  } catch (e) {
    console.error(`left ${dir}: ${e.code ?? e}`);
  }
}
