// Undo and redo of a sticky note's typing in the app's own notebook view,
// in real Chromium over the web build: the keys reach the notebook's one
// journal while the note's words still wait for their pause to be saved.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { chromiumForFile, openNewNotebook, until } from './browser-harness';

const chromium = chromiumForFile();

/** A new notebook, made on the shelf and opened past its cover, settled and saved. */
async function openNotebook(): Promise<{ page: Page; errors: string[] }> {
  const opened = await openNewNotebook(chromium, 1400, 950, 'Errands');
  await saved(opened.page);
  return opened;
}

function saved(page: Page): Promise<unknown> {
  return page.waitForFunction(
    () => document.querySelectorAll('.half .ProseMirror').length === 2 && document.querySelector('.save-state')?.textContent === 'Saved',
    undefined,
    { timeout: 20_000 },
  );
}

interface StoredPage {
  text: string;
  notes: { id: string; text: string }[];
}

/** Page 1 of the open notebook as stored: its words and its notes. */
function storedFirstPage(page: Page): Promise<StoredPage> {
  return page.evaluate(async () => {
    const db = await new Promise<IDBDatabase>((ok, fail) => {
      const r = indexedDB.open('quillet');
      r.onsuccess = () => ok(r.result);
      r.onerror = () => fail(r.error);
    });
    const all = await new Promise<{ pageNumber: number; contentHTML: string; shapes?: { id: string; kind: string; text?: string }[] }[]>(
      (ok) => {
        const q = db.transaction('pages').objectStore('pages').getAll();
        q.onsuccess = () => ok(q.result);
      },
    );
    db.close();
    const first = all.find((p) => p.pageNumber === 1)!;
    const holder = document.createElement('div');
    holder.innerHTML = first.contentHTML;
    return {
      text: holder.textContent ?? '',
      notes: (first.shapes ?? []).filter((s) => s.kind === 'note').map((s) => ({ id: s.id, text: s.text ?? '' })),
    };
  });
}

describe('undo in a sticky note', () => {
  it('takes back the typing that waits to be saved, and nothing else; redo brings it back', async () => {
    const { page, errors } = await openNotebook();
    await page.click('.half.left .ProseMirror');
    await page.keyboard.type('Shopping list');
    await saved(page);
    await page.click('.toolbar [title="Add a sticky note"]');
    await page.waitForFunction(() => document.activeElement?.classList.contains('note-input'));
    await saved(page);
    const before = await storedFirstPage(page);
    expect(before).toEqual({ text: 'Shopping list', notes: [{ id: before.notes[0]?.id, text: '' }] });

    // The undo comes well inside the note's pause, before its words are stored.
    await page.keyboard.type('buy ink');
    await page.keyboard.press('Control+z');
    // Done once there is a step to redo; the note's words stay off after every write has landed.
    await page.waitForSelector('.toolbar [title^="Redo"]:not([disabled])');
    await page.waitForFunction(() => document.querySelector<HTMLTextAreaElement>('.note-input')?.value === '');
    await saved(page);
    expect(await storedFirstPage(page)).toEqual(before);
    expect(await page.locator('.toolbar [title^="Redo"]').isDisabled()).toBe(false);

    await page.keyboard.press('Control+Shift+z');
    const redone = await until(
      () => storedFirstPage(page),
      (v) => v.notes[0]?.text === 'buy ink',
    );
    expect(redone).toEqual({ text: 'Shopping list', notes: [{ id: before.notes[0].id, text: 'buy ink' }] });
    await page.waitForFunction(() => document.querySelector<HTMLTextAreaElement>('.note-input')?.value === 'buy ink');
    expect(errors).toEqual([]);
  });
});
