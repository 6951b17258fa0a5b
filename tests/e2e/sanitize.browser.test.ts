// The sanitiser's quick answer against its full pass in Chromium's parser.
import type { Server } from 'node:http';
import { resolve } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { buildFixtureHost, launchChromium, serveWebBuild } from './browser-harness';
import { EDITOR_PAGES, REPAIRED_PAGES } from './sanitize-cases';

const HOST_DIST = resolve('build/sanitize-host');
let served: { url: string; server: Server };
let browser: Browser;

beforeAll(async () => {
  await buildFixtureHost('sanitize-host', HOST_DIST);
  served = await serveWebBuild(HOST_DIST);
  browser = await launchChromium();
}, 180_000);
afterAll(async () => {
  await browser?.close();
  served?.server.close();
});

it('answers editor pages without the full pass and repaired markup as the full pass does', async () => {
  const page = await browser.newPage();
  await page.goto(served.url);
  await page.waitForFunction(() => '__sanitize' in window);
  const run = (cases: string[]) =>
    page.evaluate(
      (c) => (window as unknown as { __sanitize: (c: string[]) => { quick: string | null; full: string }[] }).__sanitize(c),
      cases,
    );
  for (const { quick, full } of await run(EDITOR_PAGES)) expect(quick).toBe(full);
  for (const { quick, full } of await run(REPAIRED_PAGES)) expect(quick ?? full).toBe(full);
});
