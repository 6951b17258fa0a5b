// The open notebook in the real app window, as the desktop tests drive it:
// real key presses and pointer actions through WebDriver, and what the page
// shows and the database holds read back from the page.
import type { DesktopSession } from './desktop-harness';
import { NEXT_FRAME, sleep } from './desktop-harness';
import { Person } from './desktop-person';

export const KEY = {
  Enter: '\uE007',
  Backspace: '\uE003',
  Left: '\uE012',
  Up: '\uE013',
  Right: '\uE014',
  Down: '\uE015',
  Control: '\uE009',
  Home: '\uE011',
  End: '\uE010',
} as const;

const QUIET_SPREAD = `!document.querySelector('.flipper, .spread-stage[data-turning]') &&
   document.querySelectorAll('.half .ProseMirror').length === 2 &&
   document.querySelectorAll('.half .page[data-page-id] .editor-wrap[data-first-pull]').length === 2 &&
   document.querySelector('.save-state')?.textContent === 'Saved'`;

/**
 * In-page test that the spread showing `info` is at rest: no turn accepted
 * or running, both pages mounted with their first pull run (the mark on
 * their editor wrap), and everything saved. A pending autosave counts as
 * saving, so "Saved" means no change waits.
 */
export const spreadAtRest = (info: string) =>
  `document.querySelector('.page-info')?.textContent === ${JSON.stringify(info)} && ${QUIET_SPREAD}`;

/** Reads every page of the notebook titled `args[0]` (or the first one stored) from the app's own database. */
const STORED_PAGES = `
  const db = await new Promise((ok, fail) => { const r = indexedDB.open('quillet'); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
  const all = (store) => new Promise((ok) => { const q = db.transaction(store).objectStore(store).getAll(); q.onsuccess = () => ok(q.result); });
  const notebooks = await all('notebooks');
  const pages = await all('pages');
  db.close();
  const nb = (args[0] && notebooks.find((n) => n.title === args[0])) || notebooks[0];
  const stored = pages.filter((p) => p.notebookId === nb.id).sort((a, b) => a.pageNumber - b.pageNumber);`;

export class BookWindow {
  private readonly person: Person;

  constructor(readonly s: DesktopSession) {
    this.person = new Person(s);
  }

  /** Presses keys one after the other, each down and up. */
  press(...values: string[]): Promise<void> {
    return this.person.press(...values);
  }

  /** One key with a modifier held. */
  async chord(mod: string, key: string): Promise<void> {
    const actions = [
      { type: 'keyDown', value: mod },
      { type: 'keyDown', value: key },
      { type: 'keyUp', value: key },
      { type: 'keyUp', value: mod },
    ];
    await this.s.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.s.command('DELETE', '/actions');
  }

  async click(selector: string): Promise<void> {
    await this.s.waitFor(`!!document.querySelector(${JSON.stringify(selector)})`);
    const found = (await this.s.command('POST', '/element', { using: 'css selector', value: selector })) as Record<string, string>;
    await this.s.command('POST', `/element/${Object.values(found)[0]}/click`, {});
  }

  /** From the shelf: a new notebook of this title, its cover, then the book on its first spread. */
  async createAndOpen(title: string): Promise<void> {
    await this.s.waitFor(`!!document.querySelector('.home')`);
    await this.click('.mini-cover.new');
    await this.click('.modal input');
    const input = (await this.s.command('POST', '/element', { using: 'css selector', value: '.modal input' })) as Record<string, string>;
    await this.s.command('POST', `/element/${Object.values(input)[0]}/value`, { text: title + KEY.Enter });
    await this.s.waitFor(`!!document.querySelector('.cover-stage')`);
    await this.click('.cover-open');
    await this.settled('Page 1–2 / 2');
  }

  /** A mouse press at (x, y) in the viewport, moved by (dx, dy) and released: a drag or a swipe. */
  async drag(x: number, y: number, dx: number, dy: number): Promise<void> {
    const at = (px: number, py: number, duration = 0) => ({
      type: 'pointerMove',
      x: Math.round(px),
      y: Math.round(py),
      duration,
      origin: 'viewport',
    });
    const actions = [
      at(x, y),
      { type: 'pointerDown', button: 0 },
      at(x + dx / 2, y + dy / 2, 60),
      at(x + dx, y + dy, 60),
      { type: 'pointerUp', button: 0 },
    ];
    await this.s.command('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
    });
    await this.s.command('DELETE', '/actions');
  }

  /** A wheel (trackpad) movement over (x, y) in the viewport. */
  async wheel(x: number, y: number, deltaX: number, deltaY: number): Promise<void> {
    const actions = [{ type: 'scroll', x: Math.round(x), y: Math.round(y), deltaX, deltaY, origin: 'viewport' }];
    await this.s.command('POST', '/actions', { actions: [{ type: 'wheel', id: 'wheel', actions }] });
    await this.s.command('DELETE', '/actions');
  }

  /** The on-screen box of the first element matching `selector`. */
  rect(selector: string) {
    return this.s.run<{ left: number; top: number; right: number; bottom: number; width: number; height: number }>(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };`,
      selector,
    );
  }

  pageInfo() {
    return this.s.run<string>(`return document.querySelector('.page-info')?.textContent ?? '';`);
  }

  halfText(side: 'left' | 'right') {
    return this.s.run<string[]>(`return [...document.querySelectorAll('.half.${side} .ProseMirror > *')].map((b) => b.textContent);`);
  }

  /**
   * The spread settled: at rest as `spreadAtRest` has it, and still so two
   * frames later, past the push the last change or pull asked for in the
   * next frame (it would save, or accept a turn).
   */
  async settled(info: string, timeoutMs = 20_000): Promise<void> {
    const end = Date.now() + timeoutMs;
    const atRest = spreadAtRest(info);
    for (;;) {
      await this.s.waitFor(atRest, Math.max(0, end - Date.now()));
      if (await this.s.runAsync<boolean>(`${NEXT_FRAME} return !!(${atRest});`)) return;
      if (Date.now() > end) throw new Error(`the spread ${info} did not come to rest`);
    }
  }

  /** Each stored page's blocks as text, by page number, of the notebook titled `title` (else the first stored). */
  storedBlocks(title = '') {
    return this.s.runAsync<string[][]>(
      `${STORED_PAGES}
       return stored.map((p) => {
         const doc = new DOMParser().parseFromString(p.contentHTML || '', 'text/html');
         return [...doc.body.children].map((b) => b.textContent);
       });`,
      title,
    );
  }

  /** The id of the notebook titled `title`. */
  notebookId(title: string) {
    return this.s.runAsync<string>(`${STORED_PAGES} return nb.id;`, title);
  }

  /**
   * The notebook's text stream as the flow keeps it, read from the stored
   * pages: paragraphs in order, a page's first paragraph that continues
   * (`data-cont`) joined to the one before (with a blank where neither side
   * has white space); the caret's place in it (from the page on show that
   * has the focus); whether that caret stands at the very start of its
   * page; how far the last block of each page on show reaches past its
   * limit, in screen pixels; the number of blocks other than a page's first
   * that carry `data-cont`; whether the pages on show are the stored
   * ones, block for block as the editor reads them, and for those that are
   * not, what the editor and the record hold; whether no turn runs and
   * both pages on show are mounted and saved; and the page information of
   * the bottom bar.
   */
  stream(title = '') {
    return this.s.runAsync<{
      text: string;
      caret: number | null;
      atPageStart: boolean;
      caretPage: number;
      overBy: number[];
      misplacedCont: number;
      count: number;
      synced: boolean;
      /** The pages on show whose editor's blocks differ from their stored ones: what each side holds. */
      unsynced: { page: number; focused: boolean; shown: string[]; kept: string[] }[];
      quiet: boolean;
      info: string;
    }>(
      `${STORED_PAGES}
       const paras = [];
       let misplacedCont = 0;
       const starts = new Map();
       const offsetOf = (para, at) => paras.slice(0, para).reduce((n, t) => n + t.length + 1, 0) + at;
       for (const p of stored) {
         const blocks = [...new DOMParser().parseFromString(p.contentHTML || '', 'text/html').body.children];
         const at = [];
         blocks.forEach((b, j) => {
           const cont = b.hasAttribute('data-cont');
           if (j > 0 && cont) misplacedCont++;
           const text = b.textContent;
           if (j === 0 && cont && paras.length > 0) {
             const prev = paras[paras.length - 1];
             const glue = prev !== '' && !/\\s$/.test(prev) && text !== '' && !/^\\s/.test(text) ? ' ' : '';
             at.push({ para: paras.length - 1, base: prev.length + glue.length, text });
             paras[paras.length - 1] = prev + glue + text;
           } else {
             at.push({ para: paras.length, base: 0, text });
             paras.push(text);
           }
         });
         starts.set(p.id, at);
       }
       // The editor reads stored HTML with its white space collapsed: a run of
       // blanks is one, and none is kept at a block's start or end. A record
       // saved while its page ended in a blank is the same text as the page
       // shown from it once the page is mounted again.
       const asRead = (t) => t.replace(/[ \\t\\r\\n\\f]+/g, ' ').replace(/^ | $/g, '');
       let synced = true;
       const unsynced = [];
       const overBy = [];
       for (const page of document.querySelectorAll('.half .page[data-page-id]')) {
         const pm = page.querySelector('.ProseMirror');
         const wrap = page.querySelector('.editor-wrap');
         if (!pm || !wrap) continue;
         const shown = [...pm.children].map((b) => b.textContent);
         const at = starts.get(page.dataset.pageId) || [];
         // An empty stored text is the editor's one empty paragraph.
         const kept = at.length ? at.map((b) => b.text) : [''];
         if (JSON.stringify(shown.map(asRead)) !== JSON.stringify(kept.map(asRead))) {
           synced = false;
           const number = stored.findIndex((p) => p.id === page.dataset.pageId) + 1;
           unsynced.push({ page: number, focused: pm === document.activeElement || pm.contains(document.activeElement), shown, kept });
         }
         const scale = wrap.getBoundingClientRect().height / wrap.offsetHeight;
         const line = parseFloat(getComputedStyle(page).getPropertyValue('--line-unit')) * scale;
         const last = pm.lastElementChild;
         if (last) overBy.push(last.getBoundingClientRect().bottom - (wrap.getBoundingClientRect().bottom + 0.25 * line));
       }
       let caret = null;
       let atPageStart = false;
       let caretPage = 0;
       const sel = getSelection();
       const node = sel && sel.rangeCount ? sel.focusNode : null;
       const el = node && (node.nodeType === 1 ? node : node.parentElement);
       const pm = el && el.closest('.half .ProseMirror');
       if (pm && (pm === document.activeElement || pm.contains(document.activeElement))) {
         const page = pm.closest('.page');
         const j = [...pm.children].findIndex((b) => b.contains(node) || b === node);
         const at = starts.get(page.dataset.pageId);
         if (j >= 0 && at && at[j]) {
           const r = document.createRange();
           r.setStart(pm.children[j], 0);
           r.setEnd(node, sel.focusOffset);
           const within = r.toString().length;
           caret = offsetOf(at[j].para, at[j].base + within);
           atPageStart = j === 0 && within === 0;
           caretPage = stored.findIndex((p) => p.id === page.dataset.pageId) + 1;
         }
       }
       const info = document.querySelector('.page-info')?.textContent ?? '';
       const quiet = ${QUIET_SPREAD};
       return { text: paras.join('\\n'), caret, atPageStart, caretPage, overBy, misplacedCont, count: stored.length, synced, unsynced, quiet, info };`,
      title,
    );
  }

  /**
   * Waits until the flow has come to rest: the spread at rest as
   * `spreadAtRest` has it, the stored pages the ones on show, the page count
   * even, and all of it the same again two frames later, past the push a
   * change asked for in the next frame.
   */
  async restful(title = '', timeoutMs = 20_000): Promise<Awaited<ReturnType<BookWindow['stream']>>> {
    const end = Date.now() + timeoutMs;
    const atRest = (v: Awaited<ReturnType<BookWindow['stream']>>) => v.quiet && v.synced && v.count % 2 === 0;
    let last = '';
    for (;;) {
      const now = await this.stream(title);
      const key = atRest(now) ? JSON.stringify(now) : '';
      if (key !== '' && key === last) return now;
      if (Date.now() > end) throw new Error(`the notebook did not come to rest: ${JSON.stringify(now)}`);
      if (key !== '') await this.s.runAsync(NEXT_FRAME);
      else await sleep(60);
      last = key;
    }
  }

  /** Where the caret stands: the side of its page, its block's index and the text before it in that block. */
  caret() {
    return this.s.run<{ side: string; block: number; before: string } | null>(
      `const sel = getSelection();
       if (!sel || sel.rangeCount === 0) return null;
       const node = sel.focusNode;
       const el = node.nodeType === 1 ? node : node.parentElement;
       const pm = el && el.closest('.ProseMirror');
       if (!pm || !pm.contains(document.activeElement) && document.activeElement !== pm) return null;
       const block = [...pm.children].find((b) => b.contains(node));
       const r = document.createRange();
       r.setStart(block, 0);
       r.setEnd(node, sel.focusOffset);
       return { side: pm.closest('.half').classList.contains('left') ? 'left' : 'right', block: [...pm.children].indexOf(block), before: r.toString() };`,
    );
  }

  /** Pastes plain text at the caret, as the clipboard would. */
  paste(text: string) {
    return this.s.run(
      `const d = new DataTransfer(); d.setData('text/plain', arguments[0]);
       document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: d, bubbles: true, cancelable: true }));`,
      text,
    );
  }
}
