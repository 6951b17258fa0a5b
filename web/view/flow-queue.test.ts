// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { getSchema } from '@tiptap/core';
import { db } from '../data/db';
import type { Page } from '../data/records';
import { listPages } from '../data/store';
import { pageExtensions } from '../editor/page-extensions';
import { clearDatabase, seedNotebook } from '../data/test-support/fixtures';
import { FlowQueue, storeFlowPorts, type FlowItem, type FlowPorts } from './flow-queue';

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
    await run.queue.run();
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

  it('does not write an item twice when showing its page fails', async () => {
    const { nb, pages } = await seedNotebook({}, 2, {});
    const run = queueOver(nb.id, {
      written: async () => {
        throw new Error('turn failed');
      },
    });
    await expect(run.queue.push(item(pages[0], '<p>once</p>'))).rejects.toThrow('turn failed');
    await run.queue.run();
    expect(await texts(nb.id)).toEqual(['', '<p>once</p>']);
  });
});
