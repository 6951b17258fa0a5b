// The page's own web process ending under the real app (SIGKILL to that one
// process, as a crash of the engine would end it): the shell loads the page
// again and says it was reopened, and every notebook and every stored word
// is still there.
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DesktopSession, ensureWindowManager, makeHome, OPEN_DATABASE_IN_PAGE, seedDatabase, x } from './desktop-harness';
import { notebook, page } from '../../web/data/test-support/fixtures';
import { Person, SHOTS } from './desktop-person';

let wm: ReturnType<typeof ensureWindowManager> = null;
beforeAll(() => {
  wm = ensureWindowManager();
  mkdirSync(SHOTS, { recursive: true });
});
afterAll(() => wm?.kill());

/** Every stored page's words, as "notebook/page: text", sorted. */
const storedWords = (session: DesktopSession) =>
  session.runAsync<string[]>(
    `${OPEN_DATABASE_IN_PAGE}
     const all = await new Promise((ok) => { const q = db.transaction('pages').objectStore('pages').getAll(); q.onsuccess = () => ok(q.result); });
     db.close();
     return all.map((p) => p.notebookId + '/' + p.pageNumber + ': ' + new DOMParser().parseFromString(p.contentHTML || '', 'text/html').body.textContent).sort();`,
  );

/** The processes below `pid` whose program is WebKit's web process. */
function webProcessesUnder(pid: number): number[] {
  const children = new Map<number, number[]>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const parent = Number(readFileSync(`/proc/${name}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
    } catch {
      /* gone meanwhile */
    }
  }
  const found: number[] = [];
  const walk = (p: number) => {
    for (const child of children.get(p) ?? []) {
      try {
        if (readFileSync(`/proc/${child}/cmdline`, 'utf8').split('\0')[0].endsWith('WebKitWebProcess')) found.push(child);
      } catch {
        /* gone meanwhile */
      }
      walk(child);
    }
  };
  walk(pid);
  return found;
}

/** The notice bar's background, the interface's accent colour. */
const NOTICE_COLOUR = '201,161,90';

/** Whether the window's left edge holds `rgb` within the top 120 pixels (under the menu bar). */
function topStripHas(window: string, rgb: string): boolean {
  const pixels = x('convert', `x:${window}`, '-crop', '1x120+12+0', '+repage', '-depth', '8', 'txt:-');
  return pixels.includes(`(${rgb})`);
}

describe('the page process ending unexpectedly', () => {
  const home = makeHome();
  let session: DesktopSession;
  afterAll(async () => {
    await session?.close();
    home.remove();
  });

  it('loads the page again and says so, with every notebook and every stored word kept', async () => {
    session = await DesktopSession.start(home.env);
    const p = new Person(session);
    await session.waitFor(`!!document.querySelector('.home')`);
    await seedDatabase(
      session,
      [
        notebook({ id: 'nb-a', title: 'Harbour', startDate: '2026-12-01', updatedAt: 2 }),
        notebook({ id: 'nb-b', title: 'Garden', startDate: '2026-12-01', updatedAt: 1 }),
      ],
      [
        page('nb-a', 1, { contentHTML: '<p>Boats out before dawn</p>' }),
        page('nb-a', 2),
        page('nb-b', 1, { contentHTML: '<p>Plant the beans</p>' }),
        page('nb-b', 2),
      ],
    );
    await session.run('location.reload();');
    await session.waitFor(`document.querySelectorAll('.shelf .mini-cover-title').length === 2`);

    // Words typed in the open notebook, and stored, before the process ends.
    await p.click(p.css('.mini-cover[title="Open Harbour"]'));
    await p.click(p.css('.cover-open'));
    await session.waitFor(
      `document.querySelectorAll('.half .ProseMirror').length === 2 && document.querySelector('.save-state')?.textContent === 'Saved'`,
      30_000,
    );
    await p.click(p.css('.half.right .ProseMirror'));
    await session.command('POST', '/actions', {
      actions: [
        {
          type: 'key',
          id: 'keyboard',
          actions: [...'Nets mended'].flatMap((value) => [
            { type: 'keyDown', value },
            { type: 'keyUp', value },
          ]),
        },
      ],
    });
    const expected = ['nb-a/1: Boats out before dawn', 'nb-a/2: Nets mended', 'nb-b/1: Plant the beans', 'nb-b/2: '];
    await expect.poll(() => storedWords(session), { timeout: 20_000 }).toEqual(expected);

    const app = Number(x('xdotool', 'getwindowpid', session.window));
    const web = webProcessesUnder(app);
    expect(web).toHaveLength(1);
    expect(topStripHas(session.window, NOTICE_COLOUR)).toBe(false);
    process.kill(web[0], 'SIGKILL');

    // WebDriver gives up its session when the page's process ends, so the
    // reloaded window is read from the screen: the notice spans its top in
    // the accent colour, where the notebook view shows none.
    const noticeShown = () => topStripHas(session.window, NOTICE_COLOUR);
    const replacement = () => webProcessesUnder(app).filter((pid) => pid !== web[0]);
    await expect.poll(replacement, { timeout: 30_000 }).toHaveLength(1);
    await expect.poll(noticeShown, { timeout: 30_000 }).toBe(true);
    x('import', '-window', session.window, `${SHOTS}/web-process-reopened.png`);

    // Every notebook and every stored word is there at the next start too.
    await session.close();
    session = await DesktopSession.start(home.env);
    await session.waitFor(`document.querySelectorAll('.shelf .mini-cover-title').length === 2`);
    expect(await session.run<string[]>(`return [...document.querySelectorAll('.mini-cover-title')].map((t) => t.textContent);`)).toEqual([
      'Harbour',
      'Garden',
    ]);
    expect(await storedWords(session)).toEqual(expected);
  }, 180_000);
});
