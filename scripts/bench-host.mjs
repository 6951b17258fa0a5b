// For the benchmark scripts (plain node, so they cannot use the TypeScript
// test harness): builds one test host page of tests/e2e/fixtures and serves
// it on 127.0.0.1, and drives a WebKitGTK program through WebKitWebDriver.
// Not shipped.
import { spawn } from 'node:child_process';
import { appendFileSync, createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { createServer as createNetServer } from 'node:net';
import { extname, join, normalize, resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { build } from 'vite';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.svg': 'image/svg+xml' };

/** Builds tests/e2e/fixtures/`fixture` into build/`fixture`-bench and serves it; resolves its page address and server. */
export async function serveBenchHost(fixture) {
  const out = resolve(`build/${fixture}-bench`);
  await build({
    configFile: false,
    root: resolve('tests/e2e/fixtures', fixture),
    base: '/',
    logLevel: 'warn',
    plugins: [react()],
    build: { outDir: out, emptyOutDir: true, assetsInlineLimit: 0, target: 'es2022', chunkSizeWarningLimit: 4000 },
  });
  const server = createServer((req, res) => {
    let file = join(out, normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname)));
    if (!file.startsWith(out) || !existsSync(file) || statSync(file).isDirectory()) file = join(out, 'index.html');
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${server.address().port}/index.html`, server };
}

async function freePort() {
  return new Promise((ok) => {
    const srv = createNetServer();
    srv.listen(0, '127.0.0.1', () => {
      const p = srv.address().port;
      srv.close(() => ok(p));
    });
  });
}

/**
 * Starts `binary` (a WebKitGTK program that takes --automation) under a new
 * WebKitWebDriver; resolves { command, inPage, close }. `inPage` runs an
 * async function body in the page with its arguments as `args`.
 */
export async function startWebDriverSession(binary, { args = [], env = process.env } = {}) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore', env });
  const base = `http://127.0.0.1:${port}`;
  try {
    for (let i = 0; ; i++) {
      try {
        if ((await fetch(`${base}/status`)).ok) break;
      } catch {
        if (i > 150) throw new Error('WebKitWebDriver did not start');
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    const created = await (
      await fetch(`${base}/session`, {
        method: 'POST',
        body: JSON.stringify({
          capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } } },
        }),
      })
    ).json();
    const id = created.value.sessionId;
    if (!id) throw new Error(`no WebDriver session: ${created.value.message}`);
    const command = async (method, path, payload) => {
      const r = await fetch(`${base}/session/${id}${path}`, { method, body: payload === undefined ? undefined : JSON.stringify(payload) });
      const body = await r.json();
      if (!r.ok) throw new Error(`WebDriver ${path}: ${JSON.stringify(body.value)}`);
      return body.value;
    };
    const inPage = async (body, ...params) => {
      const script = `const done = arguments[arguments.length - 1];
        (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1)).then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`;
      const r = await command('POST', '/execute/async', { script, args: params });
      if (!r.ok) throw new Error(r.e);
      return r.v;
    };
    const close = async () => {
      await command('DELETE', '').catch(() => undefined);
      driver.kill();
    };
    return { command, inPage, close };
  } catch (err) {
    driver.kill();
    throw err;
  }
}

/** Presses each key of `keys` (characters or WebDriver key codes) down and up. */
export async function pressKeys(command, keys) {
  const actions = [...keys].flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  await command('POST', '/actions', { actions: [{ type: 'key', id: 'kb', actions }] });
}

/**
 * Prints one figure and, when it has a goal and QUILLET_BENCH_OUT names a
 * file, appends it there as a JSON line for the common table.
 */
export function reportFigure(name, value, goal, note) {
  const shown = `${name}: ${value.toFixed(1)} ms${goal === undefined ? '' : ` (goal ≤ ${Number(goal.toFixed(1))} ms${value <= goal ? ', met' : ', missed'})`}`;
  console.log(note ? `${shown} — ${note}` : shown);
  const out = process.env.QUILLET_BENCH_OUT;
  if (out && goal !== undefined)
    appendFileSync(
      out,
      `${JSON.stringify({ name, value: Number(value.toFixed(2)), unit: 'ms', goal: Number(goal.toFixed(1)), note: note ?? '' })}\n`,
    );
}

/** The `q` quantile (0 … 1) of the numbers, by nearest rank. */
export function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}
