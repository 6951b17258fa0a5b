// Builds one test host page of tests/e2e/fixtures and serves it on
// 127.0.0.1, for the benchmark scripts (plain node, so they cannot use the
// TypeScript test harness). Not shipped.
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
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
