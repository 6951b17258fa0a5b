// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Editor, getSchema } from '@tiptap/core';
import { undo } from '@tiptap/pm/history';
import { db } from '../data/db';
import type { Page } from '../data/records';
import { placeCarriedPages } from '../data/flow-store';
import { listPages } from '../data/store';
import { pageExtensions } from '../editor/page-extensions';
import { clearDatabase, seedNotebook } from '../data/test-support/fixtures';
import { FlowQueue, handToLiveEditor, storeFlowPorts, type FlowItem, type FlowPorts } from './flow-queue';

const schema = getSchema(pageExtensions({ unit: () => 32, onFix: null }));

interface Run {
  queue: FlowQueue;
  shown: { page: number; text: string; caretPos: number }[];
  ends: number;
}

/** A queue over the real store; `override` replaces ports to inject faults. */
function queueOver(notebookId: string, override: Partial<FlowPorts> = {}): Run {
  const run: Run = { queue: null as unknown as FlowQueue, shown: [], ends: 0 };
  run.queue = new FlowQueue({
    ...storeFlowPorts(notebookId),
    written: async (target, _item, caretPos) => {
      run.shown.push({ page: target.pageNumber, text: target.contentHTML ?? '', caretPos });
    },
    ended: async () => {
      run.ends++;
    },
    ...override,
  });
  return run;
}

function item(fromPage: Page, html: string, blocks = 1): FlowItem {
  return { fromPage, html, blocks, caretMoved: true, caretFromEnd: 0, schema };
}

async function texts(notebookId: string): Promise<string[]> {
  return (await listPages(notebookId)).map((p) => p.contentHTML ?? '');
}

beforeEach(clearDatabase);
afterEach(clearDatabase);

describe('flow queue', () => {
  it('writes carried text in front of the next page and appends a page past the end', async () => {
    const { nb, pages } = await seedNotebook({}, 2, {});
    await db.pages.update(pages[1].id, { contentHTML: '<p>own</p>' });
    const run = queueOver(nb.id);
    await run.queue.push(item(pages[0], '<p>carried</p>'));
    await run.queue.push(item(pages[1], '<p>past the end</p>'));
    expect(await texts(nb.id)).toEqual(['', '<p>carried</p><p>own</p>', '<p>past the end</p>']);
    expect(run.shown.map((s) => s.page)).toEqual([2, 3]);
    expect(run.queue.pending).toHaveLength(0);
    expect(run.ends).toBe(2);
  });

  it('keeps an item whose write failed and writes it once on the next run', async () => {
    const { nb, pages } = await seedNotebook({}, 2, {});
    let fail = true;
    const store = storeFlowPorts(nb.id);
    const run = queueOver(nb.id, {
      replaceTextIf: async (id, expected, html) => {
        if (fail) throw new Error('disk full');
        return store.replaceTextIf(id, expected, html);
      },
    });
    await expect(run.queue.push(item(pages[0], '<p>only copy</p>'))).rejects.toThrow('disk full');
    expect(run.queue.pending.map((i) => i.html)).toEqual(['<p>only copy</p>']);
    expect(await texts(nb.id)).toEqual(['', '']);
    expect(run.queue.isRunning).toBe(false);
    expect(run.ends).toBe(1);
    fail = false;
    await run.queue.runFlowQueue();
    expect(await texts(nb.id)).toEqual(['', '<p>only copy</p>']);
    expect(run.queue.pending).toHaveLength(0);
  });

  it('puts the carried text in front of words stored between its read and its write', async () => {
    const { nb, pages } = await seedNotebook({}, 2, {});
    await db.pages.update(pages[1].id, { contentHTML: '<p>old</p>' });
    const store = storeFlowPorts(nb.id);
    let raced = false;
    const run = queueOver(nb.id, {
      replaceTextIf: async (id, expected, html) => {
        if (!raced) {
          raced = true;
          await db.pages.update(id, { contentHTML: '<p>newer</p>' });
        }
        return store.replaceTextIf(id, expected, html);
      },
    });
    await run.queue.push(item(pages[0], '<p>carried</p>'));
    expect(await texts(nb.id)).toEqual(['', '<p>carried</p><p>newer</p>']);
  });

  it('takes overflow that arrives during a run in order, one write each', async () => {
    const { nb, pages } = await seedNotebook({}, 4, {});
    const run = queueOver(nb.id);
    const first = run.queue.push(item(pages[0], '<p>a</p>'));
    const second = run.queue.push(item(pages[2], '<p>b</p>'));
    expect(second).toBe(first);
    await first;
    expect(await texts(nb.id)).toEqual(['', '<p>a</p>', '', '<p>b</p>']);
    expect(run.shown.map((s) => s.page)).toEqual([2, 4]);
    expect(run.ends).toBe(1);
  });

  describe('whole pages carried ahead', () => {
    const wide = (fromPage: Page, pages: string[], html: string): FlowItem => ({ ...item(fromPage, html), pages });

    it('fills the blank pages after it, inserts pages before one that is not blank and puts the rest in front of it', async () => {
      const { nb, pages } = await seedNotebook({}, 5, {});
      await db.pages.update(pages[0].id, { contentHTML: '<p>own</p>' });
      // A title shows a header row, so that page takes no carried page.
      await db.pages.update(pages[2].id, { title: 'Later' });
      await db.pages.update(pages[3].id, { contentHTML: '<p data-cont="1">later words</p>' });
      const run = queueOver(nb.id);
      await run.queue.push(wide(pages[0], ['<p>one</p>', '<p>two</p>', '<p>three</p>'], '<p data-cont="1">rest</p>'));
      const after = await listPages(nb.id);
      expect(after.map((p) => [p.id, p.contentHTML])).toEqual([
        [pages[0].id, '<p>own</p>'],
        [pages[1].id, '<p>one</p>'],
        [expect.any(String), '<p>two</p>'],
        [expect.any(String), '<p>three</p>'],
        [pages[2].id, '<p data-cont="1">rest</p>'],
        [pages[3].id, '<p data-cont="1">later words</p>'],
        [pages[4].id, ''],
      ]);
      expect(after.map((p) => p.pageNumber)).toEqual([1, 2, 3, 4, 5, 6, 7]);
      expect(after.slice(2, 4).every((p) => !p.showDate && !p.showTitle && !p.showTags)).toBe(true);
      expect(run.shown).toEqual([{ page: 5, text: '<p data-cont="1">rest</p>', caretPos: expect.any(Number) }]);
      expect(run.queue.pending).toHaveLength(0);
    });

    it('joins the rest to the continued first paragraph of the page after, and appends past the end', async () => {
      const { nb, pages } = await seedNotebook({}, 3, {});
      await db.pages.update(pages[2].id, { contentHTML: '<p data-cont="1">tail</p>' });
      const run = queueOver(nb.id);
      await run.queue.push(wide(pages[0], ['<p>one</p>'], '<p data-cont="1" data-ovf="1">rest</p>'));
      await run.queue.push(wide(pages[2], ['<p>two</p>'], '<p>end</p>'));
      expect(await texts(nb.id)).toEqual(['', '<p>one</p>', '<p data-cont="1" data-ovf="1">rest tail</p>', '<p>two</p>', '<p>end</p>']);
    });

    describe('handed to the following page on show', () => {
      let editor: Editor | null = null;
      afterEach(() => editor?.destroy());
      const liveEditor = (content: string) => {
        editor = new Editor({ extensions: pageExtensions({ unit: () => 32, onFix: null }), content });
        return editor;
      };

      it('puts the first whole page into a blank editor as one undo step and writes the rest on from that page', async () => {
        const { nb, pages } = await seedNotebook({}, 4, {});
        await db.pages.update(pages[3].id, { contentHTML: '<p>own</p>' });
        const live = liveEditor('');
        const rest = handToLiveEditor(live, pages[1], wide(pages[0], ['<p>one</p>', '<p>two</p>'], '<p data-cont="1">rest</p>'));
        expect(live.getHTML()).toBe('<p>one</p>');
        expect(rest).toMatchObject({ fromPage: { id: pages[1].id }, pages: ['<p>two</p>'], html: '<p data-cont="1">rest</p>' });
        const run = queueOver(nb.id);
        await run.queue.push(rest!);
        // Page 2's record is the live editor's to save; every word is on one page only.
        expect(await texts(nb.id)).toEqual(['', '', '<p>two</p>', '<p data-cont="1">rest</p><p>own</p>']);
        // One undo on that page takes back what it was handed, and only that.
        expect(undo(live.state, (tr) => live.view.dispatch(tr))).toBe(true);
        expect(live.getHTML()).toBe('<p></p>');
      });

      it.each([
        ['an editor with text', '<p>typed</p>', {}],
        ['a page showing its title row', '', { title: 'Heading' }],
      ])('leaves whole pages to the store for %s', async (_case, content, over) => {
        const { pages } = await seedNotebook({}, 3, {});
        const live = liveEditor(content);
        const carried = wide(pages[0], ['<p>one</p>'], '<p>rest</p>');
        expect(handToLiveEditor(live, { ...pages[1], ...over }, carried)).toBe(carried);
        expect(live.getHTML()).toBe(content || '<p></p>');
      });

      it('puts text without whole pages ahead into the editor whole', async () => {
        const { pages } = await seedNotebook({}, 2, {});
        const live = liveEditor('<p>own</p>');
        expect(handToLiveEditor(live, pages[1], { ...item(pages[0], '<p>carried</p>'), caretMoved: false })).toBeNull();
        expect(live.getHTML()).toBe('<p>carried</p><p>own</p>');
      });
    });

    it('stores nothing when any part of the write fails', async () => {
      const { nb, pages } = await seedNotebook({}, 3, {});
      await db.pages.update(pages[2].id, { contentHTML: '<p>kept</p>' });
      const before = await listPages(nb.id);
      await expect(
        placeCarriedPages(nb.id, pages[0].id, 1, ['<p>one</p>', '<p>two</p>'], () => {
          throw new Error('disk full');
        }),
      ).rejects.toThrow('disk full');
      expect(await listPages(nb.id)).toEqual(before);
    });
  });

  it('does not write an item twice when showing its page fails', async () => {
    const { nb, pages } = await seedNotebook({}, 2, {});
    const run = queueOver(nb.id, {
      written: async () => {
        throw new Error('turn failed');
      },
    });
    await expect(run.queue.push(item(pages[0], '<p>once</p>'))).rejects.toThrow('turn failed');
    await run.queue.runFlowQueue();
    expect(await texts(nb.id)).toEqual(['', '<p>once</p>']);
  });
});
