import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import { db } from './db';
import { placeCarriedPages, replacePageTextIf } from './flow-store';
import { listPages } from './store';
import { clearDatabase, seedNotebook } from './test-support/fixtures';

beforeEach(clearDatabase);

const texts = async (notebookId: string) => (await listPages(notebookId)).map((p) => p.contentHTML);
const prependTo = (rest: string) => (stored: string) => ({ html: rest + stored, caretPos: 1 });

describe('replacePageTextIf', () => {
  it('writes only while the page still holds the text it was given, and never a missing page', async () => {
    const { pages } = await seedNotebook({}, 1, { contentHTML: '<p>old</p>' });
    const id = pages[0].id;
    expect(await replacePageTextIf(id, '<p>old</p>', '<p>new</p>')).toBe(true);
    expect((await db.pages.get(id))!.contentHTML).toBe('<p>new</p>');
    // A newer write came in between: the stale replacement is refused, the newer words stay.
    expect(await replacePageTextIf(id, '<p>old</p>', '<p>stale</p>')).toBe(false);
    expect((await db.pages.get(id))!.contentHTML).toBe('<p>new</p>');
    expect(await replacePageTextIf('no-such-page', '', '<p>x</p>')).toBe(false);
    expect(await db.pages.get('no-such-page')).toBeUndefined();
  });
});

describe('placeCarriedPages with the text kept on the page it came from', () => {
  it('stores the shortened page and the carried text together', async () => {
    const { nb, pages } = await seedNotebook({}, 2, { contentHTML: '<p>b</p>' });
    await db.pages.update(pages[0].id, { contentHTML: '<p>a</p><p>over</p>' });
    const placed = await placeCarriedPages(nb.id, pages[0].id, 1, [], prependTo('<p>over</p>'), {
      expected: '<p>a</p><p>over</p>',
      html: '<p>a</p>',
    });
    expect(placed?.target.id).toBe(pages[1].id);
    expect(await texts(nb.id)).toEqual(['<p>a</p>', '<p>over</p><p>b</p>']);
  });

  it('writes nothing when the page it came from changed since it was measured, or is gone', async () => {
    const { nb, pages } = await seedNotebook({}, 2, { contentHTML: '<p>b</p>' });
    await db.pages.update(pages[0].id, { contentHTML: '<p>newer</p>' });
    const kept = { expected: '<p>a</p><p>over</p>', html: '<p>a</p>' };
    expect(await placeCarriedPages(nb.id, pages[0].id, 1, ['<p>page</p>'], prependTo('<p>over</p>'), kept)).toBeNull();
    expect(await placeCarriedPages(nb.id, 'no-such-page', 1, [], prependTo('<p>over</p>'), kept)).toBeNull();
    expect(await texts(nb.id)).toEqual(['<p>newer</p>', '<p>b</p>']);
  });
});

describe('placeCarriedPages with whole pages', () => {
  it.each([
    // [texts before, whole pages carried off page 1, texts after]
    [
      ['<p>a</p>', '', '<p>c</p>'],
      ['<p>1</p>', '<p>2</p>', '<p>3</p>'],
      ['<p>a</p>', '<p>1</p>', '<p>2</p>', '<p>3</p>', '<p>rest</p><p>c</p>'],
    ],
    [
      ['<p>a</p>', '<p>b</p>', '<p>c</p>'],
      ['<p>1</p>', '<p>2</p>'],
      ['<p>a</p>', '<p>1</p>', '<p>2</p>', '<p>rest</p><p>b</p>', '<p>c</p>'],
    ],
    [['<p>a</p>'], ['<p>1</p>', '<p>2</p>'], ['<p>a</p>', '<p>1</p>', '<p>2</p>', '<p>rest</p>']],
  ])('fills blank pages, then inserts the rest in order ahead of the page that follows (%j)', async (before, carried, after) => {
    const { nb, pages } = await seedNotebook({}, before.length);
    for (const [i, html] of before.entries()) await db.pages.update(pages[i].id, { contentHTML: html });
    const placed = await placeCarriedPages(nb.id, pages[0].id, 1, carried, prependTo('<p>rest</p>'));
    const stored = await listPages(nb.id);
    expect(stored.map((p) => p.contentHTML)).toEqual(after);
    expect(stored.map((p) => p.pageNumber)).toEqual(after.map((_, i) => i + 1));
    expect(placed?.count).toBe(after.length);
    expect(placed?.target.pageNumber).toBe(carried.length + 2);
    // Every page written, with what it held: undo writes that back.
    const held = new Map(pages.map((p, i) => [p.id, before[i]]));
    const written = stored.slice(1, carried.length + 2);
    expect(placed?.writes).toEqual(written.map((p) => ({ pageId: p.id, before: held.get(p.id) ?? '', after: p.contentHTML })));
  });
});
