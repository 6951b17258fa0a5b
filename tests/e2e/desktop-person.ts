// A person at the app window: finds, clicks and types through WebDriver's
// own element commands, and saves what the window shows under
// build/screenshots/ for a look.
import { spawnSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { DesktopSession, sleep, x } from './desktop-harness';

export const SHOTS = resolve('build/screenshots');

/** Acts in the page through WebDriver's own element commands. */
export class Person {
  constructor(readonly s: DesktopSession) {}

  private async find(using: string, value: string): Promise<string> {
    const end = Date.now() + 10_000;
    for (;;) {
      try {
        const found = (await this.s.command('POST', '/element', { using, value })) as Record<string, string>;
        return Object.values(found)[0];
      } catch (err) {
        if (Date.now() > end) throw err;
        await sleep(150);
      }
    }
  }

  css(selector: string) {
    return this.find('css selector', selector);
  }

  xpath(path: string) {
    return this.find('xpath', path);
  }

  /** The first button (or element of `tag`) whose trimmed text is `text`, inside `within` when given. */
  button(text: string, within = '', tag = 'button') {
    return this.find('xpath', `${within}//${tag}[normalize-space()=${JSON.stringify(text)}]`);
  }

  async click(element: Promise<string>) {
    const id = await element;
    try {
      await this.s.command('POST', `/element/${id}/click`, {});
    } catch (err) {
      if (!String(err).includes('element click intercepted')) throw err;
      // WebDriver does not say what took the click: the element over the target's centre does.
      const over = await (this.s.command('GET', `/element/${id}/rect`) as Promise<{ x: number; y: number; width: number; height: number }>)
        .then((r) =>
          this.s.run<string>(
            `const top = document.elementFromPoint(arguments[0] - scrollX, arguments[1] - scrollY);
             return top ? top.outerHTML.slice(0, 300) : 'nothing';`,
            r.x + r.width / 2,
            r.y + r.height / 2,
          ),
        )
        .catch((e: unknown) => `unknown (${String(e)})`);
      throw new Error(`${String(err)}; over its centre: ${over}`);
    }
  }

  async type(element: Promise<string>, text: string, clear = false) {
    const id = await element;
    // Select all and delete, so the page hears the field change.
    if (clear) await this.s.command('POST', `/element/${id}/value`, { text: '\uE009a\uE000\uE003' });
    if (text !== '') await this.s.command('POST', `/element/${id}/value`, { text });
  }

  /** Presses keys (characters or WebDriver key codes) as the user does, each down and up. */
  async press(...values: string[]) {
    const actions = values.flatMap((value) => [
      { type: 'keyDown', value },
      { type: 'keyUp', value },
    ]);
    await this.s.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.s.command('DELETE', '/actions');
  }

  texts(selector: string) {
    return this.s.run<string[]>(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);`, selector);
  }

  /** The app window as X shows it, saved under build/screenshots/. */
  async shot(name: string) {
    // Brought to the front first: X gives whatever covers the window.
    spawnSync('xdotool', ['windowactivate', '--sync', this.s.window], { timeout: 5000 });
    // For the picture only: a moment to repaint what the raise uncovered
    // (a frame wait can stall behind the print sheets' rendering).
    await sleep(300);
    x('import', '-window', this.s.window, join(SHOTS, `${name}.png`));
  }
}
