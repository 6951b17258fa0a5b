// The sanitiser's quick answer against its full pass in Chromium's parser.
import { resolve } from 'node:path';
import { expect, it } from 'vitest';
import { buildFixtureHost, chromiumForFile } from './browser-harness';
import { EDITOR_PAGES, REPAIRED_PAGES } from './sanitize-cases';

const chromium = chromiumForFile((dir) => buildFixtureHost('sanitize-host', dir), resolve('build/sanitize-host'));

it('answers editor pages without the full pass and repaired markup as the full pass does', async () => {
  const page = await chromium.browser().newPage();
  await page.goto(chromium.url());
  await page.waitForFunction(() => '__sanitize' in window);
  const run = (cases: string[]) =>
    page.evaluate(
      (c) => (window as unknown as { __sanitize: (c: string[]) => { quick: string | null; full: string }[] }).__sanitize(c),
      cases,
    );
  for (const { quick, full } of await run(EDITOR_PAGES)) expect(quick).toBe(full);
  for (const { quick, full } of await run(REPAIRED_PAGES)) expect(quick ?? full).toBe(full);
});
