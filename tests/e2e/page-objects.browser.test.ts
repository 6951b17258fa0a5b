// Placed pictures, shapes, sticky notes and ink on the two live pages of a
// spread in real Chromium, driven with real pointer events (mouse, pen and
// touch through the browser's input layer). The spread is hosted by a small
// test page (fixtures/objects-host) standing in for the notebook view;
// objects are added through the store and the pen is set through the app
// state, as the toolbar does.
import { resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { buildObjectsHost, chromiumForFile } from './browser-harness';

const HOST_DIST = resolve('build/objects-host');

const chromium = chromiumForFile((dir) => buildObjectsHost(dir), HOST_DIST);

interface Opened {
  context: BrowserContext;
  page: Page;
  errors: string[];
  scale: number;
}

async function open(scale = 1, initScript?: string, context?: BrowserContext, query = ''): Promise<Opened> {
  context ??= await chromium.browser().newContext({ viewport: { width: 1400, height: 950 }, hasTouch: true });
  if (initScript) await context.addInitScript(initScript);
  const page = context.pages()[0] ?? (await context.newPage());
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${chromium.url()}index.html?scale=${scale}${query}`);
  await page.waitForFunction(() => document.querySelectorAll('.page .ProseMirror').length === 2 && (window as any).__host?.ready());
  return { context, page, errors, scale };
}

/** Calls a method of the host page's `__host` with JSON arguments. */
function host<T = unknown>(o: Opened, method: string, ...args: unknown[]): Promise<T> {
  return o.page.evaluate(([m, a]) => (window as any).__host[m as string](...(a as unknown[])), [method, args] as const) as Promise<T>;
}

type Objects = {
  images: { id: string; x: number; y: number; width: number; height: number; rotation: number }[];
  shapes: {
    id: string;
    kind: string;
    x: number;
    y: number;
    width: number;
    height: number;
    rotation: number;
    text?: string;
    fill?: string;
    wrap?: boolean;
  }[];
  hasInk: boolean;
};
const objects = (o: Opened, i: number) => host<Objects>(o, 'objects', i);

/** Screen point of page unit (x, y) on page i. */
async function at(o: Opened, i: number, x: number, y: number): Promise<{ x: number; y: number }> {
  const box = (await o.page.locator(await host<string>(o, 'pageSelector', i)).boundingBox())!;
  return { x: box.x + x * o.scale, y: box.y + y * o.scale };
}

async function centreOf(o: Opened, selector: string): Promise<{ x: number; y: number }> {
  const b = (await o.page.locator(selector).first().boundingBox())!;
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

async function drag(
  o: Opened,
  from: { x: number; y: number },
  to: { x: number; y: number },
  options: { steps?: number; release?: boolean } = {},
) {
  await o.page.mouse.move(from.x, from.y);
  await o.page.mouse.down();
  await o.page.mouse.move(to.x, to.y, { steps: options.steps ?? 8 });
  if (options.release !== false) await o.page.mouse.up();
}

/** Polls `fn` until it gives a value `ok` accepts; the last value fails the test otherwise. */
/** Waits until the page has drawn a frame after everything done so far. */
const drawn = (page: Page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

async function until<T>(fn: () => Promise<T>, ok: (v: T) => boolean, ms = 5000): Promise<T> {
  const end = Date.now() + ms;
  let v = await fn();
  while (!ok(v) && Date.now() < end) {
    await new Promise((r) => setTimeout(r, 50));
    v = await fn();
  }
  return v;
}

/** Draws a stroke in page units on page i with the mouse. */
async function stroke(o: Opened, i: number, points: [number, number][]) {
  const [first, ...rest] = points;
  const p0 = await at(o, i, ...first);
  await o.page.mouse.move(p0.x, p0.y);
  await o.page.mouse.down();
  for (const p of rest) {
    const q = await at(o, i, ...p);
    await o.page.mouse.move(q.x, q.y, { steps: 6 });
  }
  await o.page.mouse.up();
}

/** Waits until every write asked for so far is stored. */
async function saved(o: Opened) {
  expect(
    await until(
      () => host<string>(o, 'saveState'),
      (s) => s === 'saved',
      20_000,
    ),
  ).toBe('saved');
}

describe('placed pictures and shapes', () => {
  it('moves, resizes and rotates a picture with the pointer at half zoom', async () => {
    const o = await open(0.5);
    const id = await host<string>(o, 'addImage', 0, { x: 100, y: 100, width: 200, height: 100 });
    await o.page.waitForSelector('.placed-image img');
    // 100 screen pixels at scale 0.5 are 200 page units.
    const c = await centreOf(o, '.placed-image');
    await drag(o, c, { x: c.x + 100, y: c.y });
    let img = (
      await until(
        () => objects(o, 0),
        (v) => v.images[0].x !== 100,
      )
    ).images[0];
    expect([img.id, img.x, img.y, img.width, img.height]).toEqual([id, 300, 100, 200, 100]);
    await saved(o);

    // The handle's drag is measured along the picture: 25 px right at 0.5 is 50 units wider.
    const handle = await centreOf(o, '.placed-image .img-handle.resize');
    await drag(o, handle, { x: handle.x + 25, y: handle.y + 40 });
    img = (
      await until(
        () => objects(o, 0),
        (v) => v.images[0].width !== 200,
      )
    ).images[0];
    expect([img.width, img.height, img.x]).toEqual([250, 125, 300]);
    await saved(o);

    // Straight to the right of the centre with Shift held is 90°; a plain press only selects.
    const centre = await centreOf(o, '.placed-image');
    const rotate = await centreOf(o, '.placed-image .img-handle.rotate');
    await o.page.keyboard.down('Shift');
    await drag(o, rotate, { x: centre.x + 150, y: centre.y + 3 });
    await o.page.keyboard.up('Shift');
    img = (
      await until(
        () => objects(o, 0),
        (v) => v.images[0].rotation !== 0,
      )
    ).images[0];
    expect(img.rotation).toBe(90);
    await saved(o);
    await o.page.mouse.click(centre.x, centre.y);
    await o.page.locator('.placed-image.selected').waitFor();
    await drawn(o.page);
    expect((await objects(o, 0)).images[0]).toMatchObject({ x: 300, rotation: 90 });
    expect(await o.page.locator('.placed-image.selected').count()).toBe(1);
    expect(o.errors).toEqual([]);
    await o.context.close();
  });

  it('drops a shape onto the facing page with its id; one undo brings it back', async () => {
    const o = await open(1);
    const id = await host<string>(o, 'addShape', 0, { kind: 'star', x: 200, y: 300, width: 120, height: 100, rotation: 30 });
    await o.page.waitForSelector('.placed-shape');
    const c = await centreOf(o, '.placed-shape');
    await drag(o, c, await at(o, 1, 10, 20), { steps: 20 });
    const right = (
      await until(
        () => objects(o, 1),
        (v) => v.shapes.length === 1,
      )
    ).shapes;
    expect(right.map((s) => [s.id, s.x, s.y, s.width, s.rotation])).toEqual([[id, 10, 20, 120, 30]]);
    expect((await objects(o, 0)).shapes).toEqual([]);
    await saved(o);
    expect(await host(o, 'undo')).toBe(true);
    expect((await objects(o, 0)).shapes.map((s) => [s.id, s.x, s.y])).toEqual([[id, 200, 300]]);
    expect((await objects(o, 1)).shapes).toEqual([]);
    await o.context.close();
  });

  it('keeps a drag that ends off the facing page on its own page, off the edge', async () => {
    const o = await open(1);
    await host(o, 'addShape', 1, { kind: 'rectangle', x: 300, y: 300, width: 100, height: 100 });
    await o.page.waitForSelector('.placed-shape');
    const c = await centreOf(o, '.placed-shape');
    const edge = await at(o, 1, 560, 300);
    await drag(o, c, { x: edge.x + 60, y: c.y });
    const shapes = (
      await until(
        () => objects(o, 1),
        (v) => v.shapes[0].x !== 300,
      )
    ).shapes;
    expect(shapes[0].x).toBeCloseTo(300 + (edge.x + 60 - c.x), 6);
    expect((await objects(o, 0)).shapes).toEqual([]);
    await o.context.close();
  });

  it('puts a 600-unit picture into the text 452 wide; one undo restores both', async () => {
    const o = await open(1);
    await host(o, 'addImage', 0, { x: 20, y: 200, width: 600, height: 300 }, [800, 400]);
    await o.page.waitForSelector('.placed-image img');
    await o.page.locator('.placed-image').click({ position: { x: 30, y: 30 } });
    await o.page.locator('.img-inline').click();
    const pictures = await until(
      () => host<{ width: number; height: number }[]>(o, 'pictures', 0),
      (v) => v.length === 1,
    );
    expect(pictures).toEqual([{ width: 452, height: 226 }]);
    expect(
      (
        await until(
          () => objects(o, 0),
          (v) => v.images.length === 0,
        )
      ).images,
    ).toEqual([]);
    await saved(o);
    expect(
      await until(
        () => host<string>(o, 'storedHtml', 0),
        (h) => h.includes('data-pageimage'),
      ),
    ).toContain('width="452"');
    expect(await host(o, 'undo')).toBe(true);
    expect(
      await until(
        () => host<unknown[]>(o, 'pictures', 0),
        (v) => v.length === 0,
      ),
    ).toEqual([]);
    expect(
      (
        await until(
          () => objects(o, 0),
          (v) => v.images.length === 1,
        )
      ).images[0],
    ).toMatchObject({ width: 600, x: 20 });
    await o.context.close();
  });

  it('a press on a picture of the other page deselects this one: Delete removes only one', async () => {
    const o = await open(1);
    await host(o, 'addImage', 0, { x: 100, y: 100, width: 150, height: 100 });
    await host(o, 'addImage', 1, { x: 100, y: 100, width: 150, height: 100 }, [400, 200], '#d53a5a');
    await o.page.waitForFunction(() => document.querySelectorAll('.placed-image img').length === 2);
    const [left, right] = await o.page.locator('.placed-image').all();
    await left.click();
    await right.click();
    expect(await o.page.locator('.placed-image.selected').count()).toBe(1);
    expect(await right.getAttribute('class')).toContain('selected');
    await o.page.keyboard.press('Delete');
    await until(
      () => objects(o, 1),
      (v) => v.images.length === 0,
    );
    // Any write the key started on the other page is counted with the one that removed this picture.
    await saved(o);
    expect((await objects(o, 0)).images).toHaveLength(1);
    expect((await objects(o, 1)).images).toHaveLength(0);
    await o.context.close();
  });

  it('a drop keeps what landed on either page during the drag', async () => {
    const o = await open(1);
    const moving = await host<string>(o, 'addShape', 0, { kind: 'heart', x: 100, y: 100, width: 100, height: 100 });
    const note = await host<string>(o, 'addShape', 0, { kind: 'note', x: 300, y: 400 });
    await o.page.waitForSelector('.placed-shape:not(.placed-note)');
    const c = await centreOf(o, '.placed-shape:not(.placed-note)');
    const target = await at(o, 1, 50, 60);
    await drag(o, c, { x: target.x - 40, y: target.y }, { release: false });
    // While the shape is held: a note's text is saved on its page, a shape is inserted on the other.
    await host(o, 'changeShape', 0, note, { text: 'saved during the drag' });
    const inserted = await host<string>(o, 'addShape', 1, { kind: 'ellipse', x: 300, y: 300 });
    await o.page.mouse.move(target.x, target.y, { steps: 4 });
    await o.page.mouse.up();
    const right = (
      await until(
        () => objects(o, 1),
        (v) => v.shapes.length === 2,
      )
    ).shapes;
    expect(right.map((s) => s.id)).toEqual([inserted, moving]);
    const left = (await objects(o, 0)).shapes;
    expect(left.map((s) => [s.id, s.text])).toEqual([[note, 'saved during the drag']]);
    await o.context.close();
  });
});

describe('the page title', () => {
  it('takes the lines of the grid its text needs, up to five, as it grows and shrinks', async () => {
    const o = await open();
    const field = o.page.locator(`${await host<string>(o, 'pageSelector', 0)} .page-title-input`);
    const lines = () =>
      field.evaluate((el) => el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).getPropertyValue('--line-unit')));
    // The height follows the text at once, and again when a face the title uses finishes loading.
    const cases: [string, (n: number) => boolean][] = [
      ['Monday', (n) => n === 1],
      ['A walk along the river to the old mill and back home again', (n) => n >= 2 && n <= 4],
      ['WWWW '.repeat(30), (n) => n === 5],
      ['Tuesday', (n) => n === 1],
    ];
    for (const [text, fits] of cases) {
      await field.fill(text);
      await expect.poll(async () => Math.round((await lines()) * 100) / 100, { message: text.slice(0, 12) }).toSatisfy(fits);
    }
    expect(o.errors).toEqual([]);
    await o.context.close();
  });
});

describe('sticky notes', () => {
  it('typing then pausing is one undo step, and the 3001st character is refused', async () => {
    const o = await open(1);
    const id = await host<string>(o, 'addShape', 0, { kind: 'note', x: 100, y: 100, text: 'x'.repeat(2990) });
    await o.page.waitForSelector('.note-input');
    await o.page.locator('.note-input').click();
    await o.page.keyboard.press('End');
    await o.page.keyboard.press('Control+End');
    await o.page.keyboard.type('abcdefghij', { delay: 30 });
    // One more than the limit is not taken.
    await o.page.keyboard.type('K');
    const text = await until(
      async () => (await objects(o, 0)).shapes[0].text ?? '',
      (t) => t.length === 3000,
    );
    expect(text).toBe('x'.repeat(2990) + 'abcdefghij');
    await saved(o);
    expect(await host(o, 'undo')).toBe(true);
    expect(
      (
        await until(
          () => objects(o, 0),
          (v) => v.shapes[0].text!.length === 2990,
        )
      ).shapes.map((s) => [s.id, s.text!.length]),
    ).toEqual([[id, 2990]]);
    expect(await o.page.locator('.note-input').inputValue()).toBe('x'.repeat(2990));
    await o.context.close();
  });

  it('reads "Saved" only once what was typed is stored', async () => {
    const o = await open(1);
    await host<string>(o, 'addShape', 0, { kind: 'note', x: 100, y: 100, text: '' });
    await o.page.waitForSelector('.note-input');
    await saved(o);
    await o.page.locator('.note-input').click();
    await o.page.keyboard.type('Zq');
    // Sampled from the keystroke on: whenever the state reads "Saved", the note's record holds the letters.
    const seen: string[] = [];
    const end = Date.now() + 15_000;
    for (;;) {
      const state = await host<string>(o, 'saveState');
      const stored = (await objects(o, 0)).shapes[0]?.text ?? '';
      seen.push(state);
      if (state === 'saved') {
        expect(stored, `the state read "Saved" before the letters were stored, after ${seen.join(' ')}`).toBe('Zq');
        break;
      }
      expect(Date.now(), 'the state never came back to "Saved"').toBeLessThan(end);
    }
    await o.context.close();
  });

  it('a note added from the toolbar is selected and has the focus once drawn', async () => {
    const o = await open(1);
    await host(o, 'addShape', 1, { kind: 'note', x: 200, y: 200 }, true);
    await o.page.waitForSelector('.placed-note.selected');
    expect(await o.page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Sticky note text');
    await o.page.keyboard.type('hi');
    expect(
      (
        await until(
          () => objects(o, 1),
          (v) => v.shapes[0].text === 'hi',
        )
      ).shapes[0].text,
    ).toBe('hi');
    await o.context.close();
  });

  it('Backspace edits the text while it has the focus and deletes the selected note otherwise', async () => {
    const o = await open(1);
    await host(o, 'addShape', 0, { kind: 'note', x: 100, y: 100, text: 'hello' });
    await o.page.waitForSelector('.note-input');
    await o.page.locator('.note-input').click();
    await o.page.keyboard.press('Control+End');
    await o.page.keyboard.press('Backspace');
    expect(await o.page.locator('.note-input').inputValue()).toBe('hell');
    expect(await o.page.locator('.placed-note.selected').count()).toBe(1);
    await o.page.keyboard.press('Escape');
    await until(
      async () => (await objects(o, 0)).shapes[0].text,
      (t) => t === 'hell',
    );
    await o.page.locator('.note-grip').click();
    expect(await o.page.evaluate(() => document.activeElement === document.body)).toBe(true);
    await o.page.keyboard.press('Backspace');
    expect(
      (
        await until(
          () => objects(o, 0),
          (v) => v.shapes.length === 0,
        )
      ).shapes,
    ).toEqual([]);
    await o.context.close();
  });

  it('words typed just before a drop travel with the note', async () => {
    const o = await open(1);
    const id = await host<string>(o, 'addShape', 0, { kind: 'note', x: 100, y: 100 });
    await o.page.waitForSelector('.note-input');
    await o.page.locator('.note-input').click();
    // The note is held over the facing page while the words are typed, then let go at once.
    const grip = await centreOf(o, '.note-grip');
    const target = await at(o, 1, 100, 100);
    await drag(o, grip, { x: target.x - 5, y: target.y }, { steps: 5, release: false });
    expect(await o.page.evaluate(() => document.activeElement?.className)).toBe('note-input');
    await o.page.keyboard.type('last words');
    await o.page.mouse.move(target.x, target.y);
    await o.page.mouse.up();
    const right = (
      await until(
        () => objects(o, 1),
        (v) => v.shapes.length === 1 && !!v.shapes[0].text,
      )
    ).shapes;
    expect(right.map((s) => [s.id, s.text])).toEqual([[id, 'last words']]);
    // A note's text waiting for its pause counts as unsaved: past this, no late write can come.
    await saved(o);
    expect((await objects(o, 0)).shapes).toEqual([]);
    expect((await objects(o, 1)).shapes[0].text).toBe('last words');
    await o.context.close();
  });

  it('grows with its text up to 300 units, and takes a colour and the wrap from its bar', async () => {
    const o = await open(1);
    await host(o, 'addShape', 0, { kind: 'note', x: 100, y: 100 });
    await o.page.waitForSelector('.note-input');
    await o.page.locator('.note-input').click();
    await o.page.keyboard.type('one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\neleven\ntwelve');
    const heights = await until(
      async () => (await objects(o, 0)).shapes[0].height,
      (h) => h === 300,
    );
    expect(heights).toBe(300);
    // A new note wraps the text around it; the bar switches that off.
    await o.page.getByRole('button', { name: 'Pink note' }).click();
    await o.page.getByRole('button', { name: 'Wrap text: on' }).click();
    const note = (
      await until(
        () => objects(o, 0),
        (v) => v.shapes[0].fill === '#ffc9dd' && !v.shapes[0].wrap,
      )
    ).shapes[0];
    expect([note.height, note.fill, note.wrap]).toEqual([300, '#ffc9dd', false]);
    // The bar draws the stored change a moment after the record has it.
    await expect.poll(() => o.page.getByRole('button', { name: 'Wrap text: off' }).count(), { timeout: 10_000 }).toBe(1);
    expect(await o.page.getByRole('button', { name: 'Pink note' }).getAttribute('class')).toContain('on');
    await o.context.close();
  });
});

describe('ink', () => {
  it('saves strokes and shows them lined up again after a reload at another zoom', async () => {
    const o = await open(1);
    await host(o, 'setPen', { tool: 'pen', size: 3, color: '#aa0000' });
    await stroke(o, 0, [
      [100, 200],
      [300, 200],
    ]);
    await stroke(o, 1, [
      [50, 600],
      [50, 700],
    ]);
    await saved(o);
    expect(
      await until(
        () => host<number>(o, 'inkAlpha', 0, 400, 400),
        (a) => a > 0,
      ),
    ).toBe(255);
    // A mouse pen of size 3 is 6 pixels wide: 2 pixels off the line is ink, 4 is not.
    expect(await host(o, 'inkAlpha', 0, 400, 402)).toBeGreaterThan(0);
    expect(await host(o, 'inkAlpha', 0, 400, 404)).toBe(0);
    expect(await host(o, 'inkAlpha', 1, 100, 1300)).toBe(255);

    const z = await open(0.6, undefined, o.context);
    await z.page.waitForFunction(() =>
      [...document.querySelectorAll('canvas.ink-layer')].every((c) => (c as HTMLElement).dataset.ready === 'true'),
    );
    expect(await host(z, 'canvasAlpha', 0, 400, 400)).toBe(255);
    expect(await host(z, 'canvasAlpha', 0, 400, 420)).toBe(0);
    // On screen the line stands where it was drawn on the page: red under (200, 200), paper 10 units off it.
    const shot = await z.page.screenshot({ type: 'png' });
    const red = await colourAt(z, shot, await at(z, 0, 200, 200));
    const paper = await colourAt(z, shot, await at(z, 0, 200, 212));
    expect(red[0] - red[1]).toBeGreaterThan(80);
    expect(paper[0] - paper[1]).toBeLessThan(40);

    // Drawn read-only, as on a print sheet, the picture of the drawing lines up the same way.
    const s = await open(0.8, undefined, o.context, '&static=1');
    await s.page.waitForFunction(
      () =>
        document.querySelectorAll('img.ink-static').length === 2 &&
        [...document.querySelectorAll('img.ink-static')].every((i) => (i as HTMLImageElement).complete),
    );
    const sheet = await s.page.screenshot({ type: 'png' });
    const onSheet = await colourAt(s, sheet, await at(s, 1, 50, 650));
    const offSheet = await colourAt(s, sheet, await at(s, 1, 62, 650));
    expect(onSheet[0] - onSheet[1]).toBeGreaterThan(80);
    expect(offSheet[0] - offSheet[1]).toBeLessThan(40);
    await o.context.close();
  });

  it('draws wider with pen pressure, erases, and adds nothing for a second finger', async () => {
    const o = await open(1);
    await host(o, 'setPen', { tool: 'pen', size: 3 });
    const cdp = await o.context.newCDPSession(o.page);
    const pen = async (type: string, p: { x: number; y: number }, force: number) =>
      cdp.send('Input.dispatchMouseEvent', {
        type,
        x: p.x,
        y: p.y,
        button: 'left',
        buttons: type === 'mouseReleased' ? 0 : 1,
        clickCount: 1,
        pointerType: 'pen',
        force,
      } as any);
    const a = await at(o, 0, 100, 100);
    const b = await at(o, 0, 200, 100);
    await pen('mousePressed', a, 1);
    await pen('mouseMoved', b, 1);
    await pen('mouseReleased', b, 1);
    await saved(o);
    // Full pressure: 9.6 pixels wide, so 4 pixels off the line is ink.
    expect(
      await until(
        () => host<number>(o, 'inkAlpha', 0, 300, 204),
        (v) => v > 0,
      ),
    ).toBeGreaterThan(0);
    expect(await host(o, 'inkAlpha', 0, 300, 206)).toBe(0);

    // Touch: a second finger while the first draws adds nothing.
    const t1 = await at(o, 0, 100, 400);
    const t1b = await at(o, 0, 250, 400);
    const t2 = await at(o, 0, 100, 500);
    const t2b = await at(o, 0, 250, 500);
    const touch = (type: 'touchStart' | 'touchMove' | 'touchEnd', points: { x: number; y: number; id: number }[]) =>
      cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id })) });
    await touch('touchStart', [{ ...t1, id: 1 }]);
    await touch('touchStart', [
      { ...t1, id: 1 },
      { ...t2, id: 2 },
    ]);
    await touch('touchMove', [
      { ...t1b, id: 1 },
      { ...t2b, id: 2 },
    ]);
    await touch('touchEnd', []);
    await saved(o);
    expect(
      await until(
        () => host<number>(o, 'inkAlpha', 0, 400, 800),
        (v) => v > 0,
      ),
    ).toBe(255);
    expect(await host(o, 'inkAlpha', 0, 400, 1000)).toBe(0);

    // The eraser clears what it passes over.
    await host(o, 'setPen', { tool: 'eraser' });
    await stroke(o, 0, [
      [150, 60],
      [150, 140],
    ]);
    await saved(o);
    expect(
      await until(
        () => host<number>(o, 'inkAlpha', 0, 300, 200),
        (v) => v === 0,
      ),
    ).toBe(0);
    expect(await host(o, 'inkAlpha', 0, 380, 200)).toBe(255);
    await o.context.close();
  });

  it('undoes stroke by stroke and clears the active page only', async () => {
    const o = await open(1);
    await host(o, 'setPen', { tool: 'pen', size: 3 });
    await stroke(o, 0, [
      [100, 100],
      [200, 100],
    ]);
    await stroke(o, 0, [
      [100, 300],
      [200, 300],
    ]);
    await stroke(o, 1, [
      [100, 300],
      [200, 300],
    ]);
    await saved(o);
    expect(await host(o, 'undo')).toBe(true);
    expect(await host(o, 'canvasAlpha', 1, 300, 600)).toBe(0);
    expect(await host(o, 'undo')).toBe(true);
    expect([await host(o, 'canvasAlpha', 0, 300, 600), await host(o, 'canvasAlpha', 0, 300, 200)]).toEqual([0, 255]);
    await stroke(o, 1, [
      [100, 500],
      [200, 500],
    ]);
    await host(o, 'setActivePage', 0);
    await host(o, 'clearInk');
    // The layer clears in an effect after the request: its write is asked for once the canvas is empty.
    expect(
      await until(
        () => host<number>(o, 'canvasAlpha', 0, 300, 200),
        (v) => v === 0,
      ),
    ).toBe(0);
    await saved(o);
    expect(
      await until(
        () => host<number>(o, 'inkAlpha', 0, 300, 200),
        (v) => v === 0,
      ),
    ).toBe(0);
    expect((await objects(o, 0)).hasInk).toBe(true);
    expect(await host(o, 'inkAlpha', 1, 300, 1000)).toBe(255);
    expect(await host(o, 'undo')).toBe(true);
    expect(await host(o, 'canvasAlpha', 0, 300, 200)).toBe(255);
    await o.context.close();
  });

  it('ignores a press until the stored drawing is painted, so it is never saved over', async () => {
    // Stored drawings load 4 s late, as on a busy machine.
    const slow = `(() => {
      const d = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, 'src');
      Object.defineProperty(HTMLImageElement.prototype, 'src', { configurable: true, get() { return d.get.call(this); },
        set(v) { if (String(v).startsWith('blob:')) setTimeout(() => d.set.call(this, v), 4000); else d.set.call(this, v); } });
    })();`;
    const o = await open(1, slow);
    await host(o, 'setPen', { tool: 'pen', size: 3 });
    await stroke(o, 0, [
      [100, 100],
      [200, 100],
    ]);
    await saved(o);
    await until(
      () => host<number>(o, 'inkAlpha', 0, 300, 200),
      (v) => v > 0,
    );
    const r = await open(1, undefined, o.context);
    await host(r, 'setPen', { tool: 'pen', size: 3 });
    expect(await r.page.locator('canvas.ink-layer').first().getAttribute('data-ready')).toBe('false');
    await stroke(r, 0, [
      [100, 400],
      [200, 400],
    ]);
    await r.page.waitForFunction(() => (document.querySelector('canvas.ink-layer') as HTMLElement).dataset.ready === 'true');
    await saved(r);
    await drawn(r.page);
    expect(await host(r, 'inkAlpha', 0, 300, 200)).toBe(255);
    expect(await host(r, 'inkAlpha', 0, 300, 800)).toBe(0);
    expect(await host(r, 'canvasAlpha', 0, 300, 200)).toBe(255);

    // "Clear drawing on this page" before the drawing is painted clears it once it is.
    const c = await open(1, undefined, o.context);
    await host(c, 'setActivePage', 0);
    await host(c, 'clearInk');
    await c.page.waitForFunction(() => (document.querySelector('canvas.ink-layer') as HTMLElement).dataset.ready === 'true');
    await saved(c);
    expect(
      await until(
        () => host<number>(c, 'inkAlpha', 0, 300, 200),
        (v) => v === 0,
      ),
    ).toBe(0);
    expect(await host(c, 'canvasAlpha', 0, 300, 200)).toBe(0);
    expect(await host(c, 'undo')).toBe(true);
    expect(await host(c, 'canvasAlpha', 0, 300, 200)).toBe(255);
    await o.context.close();
  });

  it('writes drawings in order when an early save is slow', async () => {
    // The first PNG takes 3 s to encode; later ones are quick.
    const slow = `(() => {
      const toBlob = HTMLCanvasElement.prototype.toBlob;
      let n = 0;
      HTMLCanvasElement.prototype.toBlob = function (cb, ...rest) {
        const late = n++ === 0;
        toBlob.call(this, (b) => (late ? setTimeout(() => cb(b), 3000) : cb(b)), ...rest);
      };
    })();`;
    const o = await open(1, slow);
    await host(o, 'setPen', { tool: 'pen', size: 3 });
    await stroke(o, 0, [
      [100, 100],
      [200, 100],
    ]);
    await stroke(o, 0, [
      [100, 300],
      [200, 300],
    ]);
    expect(await host(o, 'saveState')).toBe('saving');
    await saved(o);
    await drawn(o.page);
    expect([await host(o, 'inkAlpha', 0, 300, 200), await host(o, 'inkAlpha', 0, 300, 600)]).toEqual([255, 255]);
    await o.context.close();
  });
});

describe('a page with everything on it', () => {
  it('shows a picture, a rotated shape, a note and ink (screenshot)', async () => {
    const o = await open(1);
    await host(o, 'addImage', 0, { x: 80, y: 120, width: 220, height: 150, rotation: 350 });
    await host(o, 'addShape', 0, { kind: 'star', x: 330, y: 140, width: 140, height: 130, rotation: 20, color: '#2a5db0' });
    await host(o, 'addShape', 1, { kind: 'note', x: 90, y: 160, text: 'Buy ink\nCall Mara' });
    await host(o, 'addShape', 1, { kind: 'rectangle', x: 300, y: 420, width: 160, height: 90, rotation: 45, color: '#b03a3a', wrap: true });
    await host(o, 'setPen', { tool: 'pen', size: 3, color: '#1b5e20' });
    await stroke(o, 0, [
      [90, 420],
      [200, 470],
      [320, 430],
      [450, 500],
    ]);
    await host(o, 'setPen', { tool: 'off' });
    await saved(o);
    await o.page.locator('.placed-image').click();
    await drawn(o.page);
    await o.page.screenshot({ path: resolve('build/objects-host-spread.png') });
    expect(o.errors).toEqual([]);
    await o.context.close();
  });
});

/** The colour of the screenshot at screen point p (CSS pixels; the screenshot is at device scale 1). */
async function colourAt(o: Opened, png: Buffer, p: { x: number; y: number }): Promise<number[]> {
  return o.page.evaluate(
    async ([b64, x, y]) => {
      const bytes = Uint8Array.from(atob(b64 as string), (ch) => ch.charCodeAt(0));
      const bmp = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const c = new OffscreenCanvas(bmp.width, bmp.height);
      const ctx = c.getContext('2d')!;
      ctx.drawImage(bmp, 0, 0);
      return [...ctx.getImageData(Math.round(x as number), Math.round(y as number), 1, 1).data];
    },
    [png.toString('base64'), p.x, p.y] as const,
  );
}
