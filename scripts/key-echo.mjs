// Keys typed into the real app's window while the page's calls move a large
// file, and when the page echoed each: shared by the desktop test (which
// checks that keys go on being echoed during each call) and the bench
// (which reports the longest wait between two echoes). Typing is X input
// through xdotool, so a held UI process holds the keys as a user's would.
import { spawn, spawnSync } from 'node:child_process';
import { PAGE_CALL } from './page-call.mjs';

/** In-page source: a focused text field on top that notes the page time of every echo in `window.__echoes`. */
export const TYPING_FIELD = `
  const field = document.createElement('input');
  field.id = 'typing';
  field.style = 'position:fixed;top:8px;left:8px;z-index:99999;width:600px';
  document.body.append(field);
  window.__echoes = [];
  field.addEventListener('input', () => window.__echoes.push(performance.now()));
  field.focus();`;

/**
 * In-page source, run with the arguments (folder, name of a file there,
 * path to write, bytes to write): starts, and returns without waiting for,
 * read_diary of the file followed by write_file_at of that many bytes, from
 * the first key echoed on, each as the page's call layer makes it.
 * `window.__work` notes the page time each step began (read, write, end),
 * then `done` and the result: the bytes read and the write's answer. The
 * page's own share of the work (making the bytes, taking the answer in) is
 * kept small, so the echoes time the window, not the page.
 */
export const READ_THEN_WRITE = `${PAGE_CALL}
  const [dir, name, target, size] = arguments;
  const payload = new Uint8Array(size).fill(98);
  window.__echoes = [];
  const steps = {};
  window.__work = { done: false, steps };
  const step = (what) => (steps[what] = performance.now());
  (async () => {
    // Begins once typing has: a call that ended before the first key would time nothing.
    await new Promise((typing) => { const look = () => (window.__echoes.length ? typing() : setTimeout(look, 10)); look(); });
    step('read');
    const raw = await sendCall('read_diary', JSON.stringify({ dir, name }), { 'Content-Type': 'application/json' });
    let bytes = 0;
    for await (const piece of answerPieces('read_diary', raw)) bytes += piece.byteLength;
    const read = { ok: raw.ok, bytes };
    step('write');
    const written = await sendCall('write_file_at', payload,
      { 'Content-Type': 'application/octet-stream', 'x-path': encodeURIComponent(target) });
    const write = { ok: written.ok, value: JSON.parse((await written.text()) || 'null') };
    step('end');
    return { read, write };
  })().then((result) => (window.__work = { done: true, result, steps }),
            (e) => (window.__work = { done: true, result: String(e), steps }));`;

/**
 * Types steadily into window `windowId` until the page's `window.__work`
 * is done, looking at the page every 100 ms meanwhile (the typing goes on
 * while it looks, so no wait of the window falls between two looks
 * unseen); `runInPage(script)` answers a script's value. Answers every
 * echo time (as one burst of keys), the work's result and its steps.
 * Throws when the work is not done within `limitMs`.
 */
export async function typeUntilDone(runInPage, windowId, limitMs = 300_000) {
  spawnSync('xdotool', ['windowactivate', '--sync', windowId], { timeout: 20_000 });
  const end = Date.now() + limitMs;
  // 40 keys 25 ms apart, as a fast typist would, again and again until the
  // work is done; each run of xdotool ends with its keys released.
  let stop = false;
  const typing = (async () => {
    while (!stop) {
      await new Promise((done) => spawn('xdotool', ['type', '--delay', '25', 'a'.repeat(40)], { stdio: 'ignore' }).once('exit', done));
    }
  })();
  try {
    for (;;) {
      await new Promise((r) => setTimeout(r, 100));
      const state = await runInPage('return { work: window.__work, echoes: window.__echoes };');
      if (state.work.done) return { bursts: [state.echoes], result: state.work.result, steps: state.work.steps };
      if (Date.now() > end) throw new Error(`the calls did not end: ${JSON.stringify(state.work.steps)}`);
    }
  } finally {
    stop = true;
    await typing;
  }
}

/** The echoes whose page time lies between `from` and `to`. */
export const echoesBetween = (bursts, from, to) => bursts.flat().filter((t) => t > from && t < to).length;

/**
 * The longest wait between two echoes of one burst of keys (ms), counting
 * only waits that ended between page times `from` and `to` (by default all).
 */
export function largestGap(bursts, from = -Infinity, to = Infinity) {
  let gap = 0;
  for (const times of bursts) {
    for (let i = 1; i < times.length; i++) {
      if (times[i] > from && times[i] < to) gap = Math.max(gap, times[i] - times[i - 1]);
    }
  }
  return gap;
}
