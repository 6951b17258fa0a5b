// The formatting toolbar in the real app window (WebKitGTK), used as a
// person would: a notebook from the shelf, words typed with real key
// presses, then a font from the menu (whose faces wait until then), bold, a text colour, an emoji from the
// picker, a link and a table, each checked in the page as stored. A
// screenshot goes to build/screenshots/ for a look.
import { mkdirSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DesktopSession, ensureWindowManager, makeHome } from './desktop-harness';
import { Person, SHOTS } from './desktop-person';
import { FONTS } from '../../web/toolbar/toolbar-tables';

const GEORGIA = FONTS.find((f) => f.label === 'Georgia')!.value;

const KEY = { Enter: '\uE007', End: '\uE010', Control: '\uE009' } as const;

let wm: ReturnType<typeof ensureWindowManager> = null;
const home = makeHome();
let session: DesktopSession;

beforeAll(() => {
  wm = ensureWindowManager();
  mkdirSync(SHOTS, { recursive: true });
});
afterAll(async () => {
  await session?.close();
  wm?.kill();
  home.remove();
});

async function keys(...actions: { type: 'keyDown' | 'keyUp'; value: string }[]): Promise<void> {
  await session.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.command('DELETE', '/actions');
}
const press = (...values: string[]) =>
  keys(
    ...values.flatMap((value) => [
      { type: 'keyDown' as const, value },
      { type: 'keyUp' as const, value },
    ]),
  );

/** Page 1 of the notebook as stored in the app's own database. */
const storedPage1 = () =>
  session.runAsync<string>(
    `const db = await new Promise((ok, fail) => { const r = indexedDB.open('quillet'); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
     const all = await new Promise((ok) => { const q = db.transaction('pages').objectStore('pages').getAll(); q.onsuccess = () => ok(q.result); });
     db.close();
     return all.find((p) => p.pageNumber === 1).contentHTML;`,
  );

/** Waits until the page is saved and its stored text passes `ok`; answers it. */
async function storedWhen(ok: (html: string) => boolean, what: string): Promise<string> {
  const end = Date.now() + 15_000;
  for (;;) {
    const html = await storedPage1();
    if (ok(html)) return html;
    if (Date.now() > end) throw new Error(`page 1 never stored ${what}: ${html}`);
    await new Promise((r) => setTimeout(r, 150));
  }
}

describe('the toolbar in the app window', () => {
  it('styles typed words and inserts an emoji, a link and a table into the stored page', async () => {
    session = await DesktopSession.start(home.env);
    const me = new Person(session);
    await session.command('POST', '/window/rect', { width: 1280, height: 860 }).catch(() => undefined);
    await session.waitFor(`!!document.querySelector('.home')`);

    await me.click(me.css('.mini-cover.new'));
    await me.type(me.css('.modal input'), `Style notes${KEY.Enter}`);
    await me.click(me.css('.cover-open'));
    await session.waitFor(
      `document.querySelectorAll('.half .ProseMirror').length === 2 && !document.querySelector('.flipper') &&
       document.querySelector('.page-info')?.textContent === 'Page 1–2 / 2'`,
    );
    // Faces only the font menu draws are not fetched for a notebook nobody styles: the engine fetches
    // the face of each styled option when it sizes the menu, so the menu's options carry none yet.
    const menuOnlyFaces = await session.run<string[]>(
      `document.body.getBoundingClientRect();
       return [...document.fonts].filter((f) => ['Pacifico', 'Lobster', 'Satisfy', 'Sacramento'].includes(f.family.replace(/["']/g, ''))).map((f) => f.status);`,
    );
    expect(menuOnlyFaces).toEqual(['unloaded', 'unloaded', 'unloaded', 'unloaded']);

    await me.click(me.css('.half.left .ProseMirror'));
    await press(...'Quiet words');
    await keys(
      { type: 'keyDown', value: KEY.Control },
      { type: 'keyDown', value: 'a' },
      { type: 'keyUp', value: 'a' },
      { type: 'keyUp', value: KEY.Control },
    );
    // A font from the menu: WebDriver chooses an option by clicking it, without the native pop-up.
    await me.click(me.button('Georgia', `//select[@title='Font']`, 'option'));
    await me.click(me.css('.toolbar [title="Bold (Ctrl/Cmd+B)"]'));
    await me.click(me.css('.toolbar [title="Text color"]'));
    await me.click(me.css('.color-pop [aria-label="Text color #1f4e8c"]'));
    const styled = await storedWhen((h) => /<strong>/.test(h) && /(?<!-)color:/.test(h) && /font-family/.test(h), 'its styles');

    await press(KEY.End);
    await me.click(me.css('.toolbar [title="Insert emoji"]'));
    await me.type(me.css('.emoji-pop input'), 'tea');
    await me.click(me.button('🍵', `//*[contains(@class,'emoji-pop')]`));
    await me.click(me.css('.toolbar [title="Insert link"]'));
    await me.type(me.css('.link-pop [aria-label="Link text"]'), 'notes');
    await me.type(me.css('.link-pop [aria-label="Link URL"]'), `example.com/notes${KEY.Enter}`);
    await me.click(me.css('.toolbar [title="Insert table"]'));
    await me.click(me.css('.table-pop .btn.primary'));
    const html = await storedWhen((h) => h.includes('<table') && h.includes('<a ') && h.includes('🍵'), 'the emoji, link and table');
    await session.waitFor(`document.querySelector('.save-state')?.textContent === 'Saved'`);
    await me.shot('toolbar-desktop');

    const seen = await session.run<Record<string, unknown>>(
      `const doc = new DOMParser().parseFromString(arguments[0], 'text/html');
       const canonical = (f) => { const s = document.createElement('span'); s.style.fontFamily = f; return s.style.fontFamily; };
       const styled = doc.querySelector('span[style*="font-family"]');
       const live = document.querySelector('.half.left .ProseMirror span[style*="font-family"]');
       const link = doc.querySelector('a');
       return {
         font: styled && canonical(styled.style.fontFamily),
         table: canonical(arguments[1]),
         computed: live && getComputedStyle(live).fontFamily,
         color: styled && styled.style.color,
         bold: styled && !!styled.closest('strong') || !!(styled && styled.querySelector('strong')),
         styledText: doc.querySelector('strong').textContent,
         link: link && [link.getAttribute('href'), link.textContent],
         emojiAfterWords: doc.body.textContent.indexOf('🍵') > doc.body.textContent.indexOf('Quiet words'),
         rows: doc.querySelectorAll('table tr').length,
         headerCells: doc.querySelectorAll('table tr:first-child th').length,
       };`,
      html,
      GEORGIA,
    );
    expect(styled).toContain('Quiet words');
    const { table, ...rest } = seen;
    expect(table).toMatch(/^Georgia, /);
    expect(rest).toEqual({
      font: table,
      computed: table,
      color: 'rgb(31, 78, 140)',
      bold: true,
      // The emoji goes in at the caret and takes the marks there, as typed text would.
      styledText: 'Quiet words🍵',
      link: ['https://example.com/notes', 'notes'],
      emojiAfterWords: true,
      rows: 3,
      headerCells: 3,
    });
  }, 180_000);
});
