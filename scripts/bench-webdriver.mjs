// A WebDriver session on a WebKitGTK program (the app, the engine floor or
// MiniBrowser) for the benchmark scripts, which are plain node and cannot
// use the TypeScript test harness. Not shipped.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((ok) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const p = srv.address().port;
      srv.close(() => ok(p));
    });
  });
}

/** Every process under `pid` (not `pid` itself), read from /proc. */
export function descendants(pid) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {
      /* gone meanwhile */
    }
  }
  const all = [];
  const walk = (p) => (children.get(p) ?? []).forEach((c) => (all.push(c), walk(c)));
  walk(pid);
  return all;
}

/** Starts WebKitWebDriver and a session that launches `binary --automation`; `env` reaches the program. */
export async function startWebDriverSession(binary, env = process.env) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore', env });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      if ((await fetch(`${base}/status`)).ok) break;
    } catch {
      if (i > 150) throw new Error('WebKitWebDriver did not start');
      await sleep(100);
    }
  }
  const created = await (
    await fetch(`${base}/session`, {
      method: 'POST',
      body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } } }),
    })
  ).json();
  const id = created.value.sessionId;
  if (!id) {
    driver.kill();
    throw new Error(`no WebDriver session: ${created.value.message}`);
  }
  const command = async (method, path, payload) => {
    const r = await fetch(`${base}/session/${id}${path}`, { method, body: payload === undefined ? undefined : JSON.stringify(payload) });
    const body = await r.json();
    if (!r.ok) throw new Error(`WebDriver ${path}: ${JSON.stringify(body.value)}`);
    return body.value;
  };
  // A timed run in the page may take minutes on a loaded machine.
  await command('POST', '/timeouts', { script: 600_000 });
  /** Runs an async function body in the page with `args` and answers its value. */
  const inPage = async (body, ...args) => {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1)).then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`;
    const r = await command('POST', '/execute/async', { script, args });
    if (!r.ok) throw new Error(r.e);
    return r.v;
  };
  /** Polls an expression in the page until it is truthy and answers its value. */
  const waitFor = async (expression, timeoutMs = 30_000, everyMs = 50) => {
    const end = Date.now() + timeoutMs;
    for (;;) {
      try {
        const v = await command('POST', '/execute/sync', { script: `return (${expression});`, args: [] });
        if (v) return v;
      } catch {
        /* the page is still loading */
      }
      if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
      await sleep(everyMs);
    }
  };
  // Ends the session and every process the driver started (the program and
  // its web processes), so none outlives the run.
  const close = async () => {
    const started = descendants(driver.pid);
    await command('DELETE', '').catch(() => undefined);
    driver.kill();
    for (const pid of started) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        /* already gone */
      }
    }
  };
  return { command, inPage, waitFor, close, driverPid: driver.pid };
}

/** Presses each key of `keys` (characters or WebDriver key codes) down and up, in one action. */
export async function pressKeys(command, keys) {
  const actions = [...keys].flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  await command('POST', '/actions', { actions: [{ type: 'key', id: 'kb', actions }] });
}
