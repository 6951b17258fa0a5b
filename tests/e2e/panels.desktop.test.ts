// The notebook's panels and Help in the real app's window and engine
// (WebKitGTK), on the app's own origin, so the Save dialog and the file
// commands answer: the panel test host (fixtures/panel-host), built as one
// script, is put into the app's start page through WebDriver (the shipped
// stylesheet already holds the panels' rules). The notebook view and the
// Home menu will open these panels themselves later.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildPanelHost } from './browser-harness';
import { DesktopSession, ensureWindowManager, makeHome } from './desktop-harness';
import { answerSaveDialog, cancelSaveDialog } from './gtk-chooser';

const HOST_DIST = resolve('build/panel-host-webkit');
const SHOTS = resolve('build/screenshots');
const KEY = { Escape: '\uE00C', Enter: '\uE007', Backspace: '\uE003' } as const;

const home = makeHome();
let session: DesktopSession | undefined;
let wm: ReturnType<typeof ensureWindowManager> = null;

beforeAll(async () => {
  await buildPanelHost(HOST_DIST);
  wm = ensureWindowManager();
  session = await DesktopSession.start(home.env);
  await session.command('POST', '/window/rect', { width: 1280, height: 900 }).catch(() => undefined);
  await session.run(readFileSync(join(HOST_DIST, 'panel-host.js'), 'utf8'));
  await session.waitFor('!!window.__panels');
  await session.runAsync('await window.__panels.seed();');
}, 180_000);

afterAll(async () => {
  await session?.close();
  wm?.kill();
  home.remove();
});

const inPage = <T>(body: string, ...args: unknown[]) => session!.runAsync<T>(body, ...args);
const open = (name: string) => inPage(`window.__panels.open(args[0]);`, name);
const layers = () => inPage<string[]>(`return window.__panels.layers();`);
const text = (selector: string) => inPage<string[]>(`return [...document.querySelectorAll(args[0])].map((e) => e.textContent);`, selector);
const clickButton = (name: string) =>
  inPage(`[...document.querySelectorAll('button')].find((b) => b.textContent === args[0]).click();`, name);

/** Presses keys as the user does, each down and up. */
async function press(text: string): Promise<void> {
  const actions = [...text].flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  await session!.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session!.command('DELETE', '/actions');
}

async function screenshot(name: string): Promise<void> {
  mkdirSync(SHOTS, { recursive: true });
  const png = (await session!.command('GET', '/screenshot')) as string;
  writeFileSync(join(SHOTS, name), Buffer.from(png, 'base64'));
}

describe('panels in the app window', () => {
  it('finds a word on three pages as it is typed', async () => {
    await open('search');
    await session!.waitFor(`document.activeElement?.getAttribute('aria-label') === 'Search notebook'`);
    await press('garden');
    await session!.waitFor(`[...document.querySelectorAll('.dim')].some((e) => e.textContent === '3 results')`);
    expect(await text('.results strong')).toEqual(['Spring garden', 'Untitled', 'Letters home']);
    await screenshot('desktop-search.png');
    await press(KEY.Escape);
    expect(await layers()).toEqual([]);
  });

  it('lists contents and bookmarks, and goes to a page in range only', async () => {
    await open('contents');
    await session!.waitFor(`!!document.querySelector('.toc')`);
    expect(await text('.toc .toc-title')).toEqual(['Spring garden', 'Letters home', expect.stringMatching(/^A very long title/)]);
    await inPage(`document.querySelector('.toc button').click();`);
    await open('bookmarks');
    await session!.waitFor(`!!document.querySelector('.toc')`);
    expect(await text('.toc .toc-title')).toEqual(['Page 3 — Untitled', 'Page 4 — Letters home']);
    await press(KEY.Escape);
    await open('goto');
    await session!.waitFor(`document.activeElement?.getAttribute('aria-label') === 'Page number'`);
    await press('8' + KEY.Enter);
    expect(await layers()).toEqual(['goto']);
    await press(KEY.Backspace + '7' + KEY.Enter);
    expect(await layers()).toEqual([]);
    expect((await inPage<number[]>(`return window.__panels.went();`)).slice(-2)).toEqual([1, 7]);
  });

  it('closes one layer per Escape with two open', async () => {
    await open('menu');
    await open('help');
    await session!.waitFor(`document.querySelectorAll('.modal-backdrop').length === 2`);
    await press(KEY.Escape);
    expect(await layers()).toEqual(['menu']);
    await press(KEY.Escape);
    expect(await layers()).toEqual([]);
  });

  it('opens Help on "Getting started", one topic at a time', async () => {
    await open('help');
    await session!.waitFor(`!!document.querySelector('.help-panel')`);
    const openTopics = () => text('.help-topic.open .help-topic-head span:first-child');
    expect(await openTopics()).toEqual(['Getting started']);
    await screenshot('desktop-help.png');
    await inPage(`[...document.querySelectorAll('.help-topic-head')].find((b) => b.textContent.startsWith('Tables')).click();`);
    await expect.poll(openTopics, { timeout: 10_000 }).toEqual(['Tables']);
    await press(KEY.Escape);
    expect(await layers()).toEqual([]);
  });

  it('saves the backup through the Save dialog as a file the restore accepts', async () => {
    const folder = join(home.dir, 'my backups');
    mkdirSync(folder);
    await open('menu');
    await session!.waitFor(`!!document.querySelector('.menu-list')`);
    await clickButton('Save a backup file of this notebook');
    await answerSaveDialog({ path: join(folder, 'Panel host') });
    await session!.waitFor(`[...document.querySelectorAll('.panel p.dim')].some((e) => e.textContent === 'Backup saved.')`);
    const file = join(folder, 'Panel host.diary');
    const backup = JSON.parse(readFileSync(file, 'utf8')) as { notebook: { title: string }; pages: unknown[] };
    expect(backup.notebook.title).toBe('Panel host');
    expect(backup.pages).toHaveLength(7);

    const restored = await inPage<{ title: string; pages: string[] }>(`return window.__panels.restore(args[0]);`, [...readFileSync(file)]);
    expect(restored.title).toBe('Panel host (1)');
    expect(restored.pages).toHaveLength(7);
    expect([restored.pages[0], restored.pages[3]]).toEqual(['1:Spring garden', '4:Letters home']);

    // A cancelled Save dialog removes the earlier message and writes nothing new.
    await clickButton('Save a backup file of this notebook');
    await cancelSaveDialog();
    await session!.waitFor(`![...document.querySelectorAll('.panel p.dim')].some((e) => e.textContent === 'Backup saved.')`);
    expect(await layers()).toEqual(['menu']);
  });
});
