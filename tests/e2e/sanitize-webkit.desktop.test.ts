// The sanitiser's quick answer against its full pass in the real app's
// engine (WebKitGTK), whose parser and documents differ from Chromium's:
// the sanitiser host (fixtures/sanitize-host) is put into the window by the
// test executable's start-page hook.
import type { Server } from 'node:http';
import { resolve } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { buildFixtureHost, serveWebBuild } from './browser-harness';
import { DesktopSession, REMOTE_TEST_BINARY, makeHome } from './desktop-harness';
import { EDITOR_PAGES, REPAIRED_PAGES } from './sanitize-cases';

const HOST_DIST = resolve('build/sanitize-host-webkit');
let served: { url: string; server: Server };
let session: DesktopSession | undefined;
const home = makeHome();

beforeAll(async () => {
  await buildFixtureHost('sanitize-host', HOST_DIST);
  served = await serveWebBuild(HOST_DIST);
  session = await DesktopSession.start({ ...home.env, QUILLET_TEST_START_URL: served.url }, { binary: REMOTE_TEST_BINARY });
  await session.waitFor(`'__sanitize' in window`);
}, 180_000);
afterAll(async () => {
  await session?.close();
  served?.server.close();
  home.remove();
});

it('answers editor pages without the full pass and repaired markup as the full pass does', async () => {
  const run = (cases: string[]) => session!.run<{ quick: string | null; full: string }[]>(`return window.__sanitize(arguments[0]);`, cases);
  for (const { quick, full } of await run(EDITOR_PAGES)) expect(quick).toBe(full);
  for (const { quick, full } of await run(REPAIRED_PAGES)) expect(quick ?? full).toBe(full);
});
