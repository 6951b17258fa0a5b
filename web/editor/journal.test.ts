// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { makeFixture, note, picture, type Fixture } from './test-support/journal-fixture';

let fx: Fixture;
beforeEach(async () => {
  fx = await makeFixture(5);
});
afterEach(async () => {
  await fx.close();
});

const textEntries = (pageId: string, list: 'order' | 'redo' = 'order') =>
  fx.journal.peekPage(pageId)![list].filter((e) => e.kind === 'text').length;

async function undoAll(after: () => Promise<unknown> | unknown): Promise<unknown[]> {
  const seen: unknown[] = [];
  while (await fx.journal.journalUndo()) seen.push(await after());
  return seen;
}

describe('undo journal scenarios', () => {
  it.each<[string, (fx: Fixture) => Promise<void>]>([
    [
      'undoes typing on page 1, a title on page 4 and a note on page 1 newest first, turning to each page first',
      async ({ ids: [p1, , , p4], journal, ...f }) => {
        f.mount(p1);
        f.mount(p4);
        f.type(p1, ' one');
        await f.setMeta(p4, { title: 'Trip' });
        await f.setObjects({ [p1]: { shapes: [note('n1')] } });
        f.opened.length = 0;

        expect(await journal.journalUndo()).toBe(true);
        expect(f.opened).toEqual([p1]);
        expect((await f.page(p1)).shapes).toEqual([]);
        expect((await f.page(p4)).title).toBe('Trip');

        expect(await journal.journalUndo()).toBe(true);
        expect(f.opened).toEqual([p1, p4]);
        expect((await f.page(p4)).title).toBe('');
        expect(f.restored.at(-1)).toEqual({ pageId: p4, snap: expect.objectContaining({ title: '' }) });
        // Page 1 left the spread; its text step waits in its saved history.
        expect(f.editors.has(p1)).toBe(false);
        expect(f.storedText.get(p1)).toBe('<p>start one</p>');

        expect(await journal.journalUndo()).toBe(true);
        expect(f.opened).toEqual([p1, p4, p1]);
        expect(f.text(p1)).toBe('start');
        expect(await journal.journalUndo()).toBe(false);

        // Redo replays them oldest first.
        expect(await journal.journalRedo()).toBe(true);
        expect(f.text(p1)).toBe('start one');
        expect(await journal.journalRedo()).toBe(true);
        expect((await f.page(p4)).title).toBe('Trip');
        expect(await journal.journalRedo()).toBe(true);
        expect((await f.page(p1)).shapes).toEqual([note('n1')]);
      },
    ],
    [
      'keeps a redo on page 3 after a new change on page 5; a change on page 3 itself drops it',
      async ({ ids: [, , p3, , p5], journal, ...f }) => {
        f.mount(p3);
        f.type(p3, '!');
        expect(await journal.journalUndo()).toBe(true);
        await f.setMeta(p5, { title: 'Later' });
        expect(journal.journalCanStep('redo')).toBe(true);
        expect(await journal.journalRedo()).toBe(true);
        expect(f.text(p3)).toBe('start!');
        expect((await f.page(p5)).title).toBe('Later');

        expect(await journal.journalUndo()).toBe(true);
        expect(f.text(p3)).toBe('start');
        f.type(p3, '?');
        expect(journal.journalCanStep('redo')).toBe(false);
        expect(await journal.journalRedo()).toBe(false);
        expect(f.text(p3)).toBe('start?');
      },
    ],
    [
      'cuts the text entries to the newest 100 at the 121st editor step, adding none for it',
      async ({ ids: [p1], journal, ...f }) => {
        const editor = f.mount(p1);
        for (let i = 0; i < 120; i++) f.type(p1, 'x');
        expect(textEntries(p1)).toBe(120);
        const seqBefore = journal.peekPage(p1)!.order.map((e) => e.seq);
        f.type(p1, 'y');
        expect(textEntries(p1)).toBe(100);
        expect(journal.peekPage(p1)!.order.map((e) => e.seq)).toEqual(seqBefore.slice(20));
        expect(journal.peekPage(p1)!.textDepth).toBe(100);
        expect(editor.getText()).toBe('start' + 'x'.repeat(120) + 'y');
      },
    ],
    [
      'keeps the newest 60 text steps of a page turned away from with 70, other entries in place',
      async ({ ids: [, p2], journal, ...f }) => {
        f.mount(p2);
        for (let i = 0; i < 35; i++) f.type(p2, 'a');
        await f.setMeta(p2, { title: 'Mid' });
        for (let i = 0; i < 35; i++) f.type(p2, 'b');
        f.unmount(p2);
        expect(textEntries(p2)).toBe(70);
        const editor = f.mount(p2);
        expect(editor.getText()).toBe('start' + 'a'.repeat(35) + 'b'.repeat(35));
        expect(textEntries(p2)).toBe(60);

        const seen = await undoAll(async () => `${f.text(p2).length}:${(await f.page(p2)).title}`);
        // 35 text steps, the title, then the 25 remaining text steps.
        expect(seen).toHaveLength(61);
        expect(seen[34]).toBe(`${5 + 35}:Mid`);
        expect(seen[35]).toBe(`${5 + 35}:`);
        expect(seen.at(-1)).toBe(`${5 + 10}:`);

        // Redo runs through the replayed states again.
        for (let i = 0; i < 61; i++) expect(await journal.journalRedo()).toBe(true);
        expect(f.text(p2)).toBe('start' + 'a'.repeat(35) + 'b'.repeat(35));
        expect(await journal.journalRedo()).toBe(false);
      },
    ],
    [
      'keeps the history of an editor that was destroyed before it was detached',
      async ({ ids: [p1], journal, ...f }) => {
        const editor = f.mount(p1);
        f.type(p1, 'a');
        f.type(p1, 'b');
        f.storedText.set(p1, editor.getHTML());
        editor.destroy();
        journal.detachEditor(p1, editor);
        f.editors.delete(p1);
        f.mount(p1);
        expect(textEntries(p1)).toBe(2);
        expect(await journal.journalUndo()).toBe(true);
        expect(f.text(p1)).toBe('starta');
      },
    ],
    [
      'drops the text steps of a page whose stored text changed while it was turned away',
      async ({ ids: [, p2], journal, ...f }) => {
        f.mount(p2);
        for (let i = 0; i < 5; i++) f.type(p2, 'a');
        await f.setMeta(p2, { title: 'Kept' });
        f.unmount(p2);
        f.storedText.set(p2, '<p>flowed in</p><p>startaaaaa</p>');
        f.mount(p2);
        expect(textEntries(p2)).toBe(0);
        expect(await journal.journalUndo()).toBe(true);
        expect((await f.page(p2)).title).toBe('');
        expect(await journal.journalUndo()).toBe(false);
        expect(f.text(p2)).toBe('flowed in\n\nstartaaaaa');
      },
    ],
    [
      'keeps the steps of a page turned away from whose stored text reads back without its final blank',
      async ({ ids: [p1], journal, ...f }) => {
        f.mount(p1);
        f.type(p1, ' ends in a blank ');
        f.unmount(p1);
        f.mount(p1);
        expect(f.editors.get(p1)!.state.doc.textContent).toBe('start ends in a blank');
        expect(textEntries(p1)).toBe(1);
        expect(await journal.journalUndo()).toBe(true);
        expect(f.text(p1)).toBe('start');
        expect(await journal.journalRedo()).toBe(true);
        expect(f.text(p1)).toBe('start ends in a blank');
      },
    ],
    [
      'takes words carried onto other pages back with the push, on show or stored, leaving a page changed since',
      async ({ ids: [p1, p2, p3, p4], journal, ...f }) => {
        f.mount(p1);
        f.type(p1, ' pushed');
        const grp = journal.pushGroup(p1, false)!;
        const carried = '<p>carried</p><p>start</p>';
        for (const id of [p2, p3, p4]) {
          await f.db.pages.update(id, { contentHTML: carried });
          journal.recordCarry(id, '<p>start</p>', carried, grp);
        }
        // Page 2 is on show with the carried words; page 4 was written again since.
        f.storedText.set(p2, carried);
        const shown = f.mount(p2);
        await f.db.pages.update(p4, { contentHTML: '<p>newer</p>' });
        f.opened.length = 0;

        expect(await journal.journalUndo()).toBe(true);
        expect(f.opened).toEqual([p1]);
        expect(f.text(p1)).toBe('start');
        expect(f.text(p2)).toBe('start');
        expect(journal.peekPage(p2)!.textDepth).toBe(0);
        expect((await f.page(p3)).contentHTML).toBe('<p>start</p>');
        expect((await f.page(p4)).contentHTML).toBe('<p>newer</p>');
        expect(await journal.journalUndo()).toBe(false);

        expect(await journal.journalRedo()).toBe(true);
        expect(f.text(p1)).toBe('start pushed');
        expect(shown.getHTML()).toBe(carried);
        expect((await f.page(p3)).contentHTML).toBe(carried);
        expect((await f.page(p4)).contentHTML).toBe('<p>newer</p>');
      },
    ],
    [
      'leaves carried words where they are when the page they were pushed off can no longer step back',
      async ({ ids: [p1, , p3], journal, ...f }) => {
        f.mount(p1);
        f.type(p1, ' pushed');
        const grp = journal.pushGroup(p1, false)!;
        await f.db.pages.update(p3, { contentHTML: '<p>carried</p>' });
        journal.recordCarry(p3, '', '<p>carried</p>', grp);
        // Turned away, page 1's record changes: shown again, its steps are gone.
        f.unmount(p1);
        f.storedText.set(p1, '<p>start pushed, changed</p>');
        await f.db.pages.update(p1, { contentHTML: '<p>start pushed, changed</p>' });

        expect(await journal.journalUndo()).toBe(false);
        expect(f.opened).toEqual([p1]);
        expect((await f.page(p3)).contentHTML).toBe('<p>carried</p>');
        expect(journal.journalCanStep('undo')).toBe(false);
      },
    ],
    [
      'moves a carry along with what the flow changes on its page later outside the history',
      async ({ ids: [p1, p2, p3], journal, ...f }) => {
        f.mount(p1);
        f.type(p1, ' pushed');
        const grp = journal.pushGroup(p1, false)!;
        const carried = '<p>carried</p><p>start</p>';
        for (const id of [p2, p3]) {
          await f.db.pages.update(id, { contentHTML: carried });
          journal.recordCarry(id, '<p>start</p>', carried, grp);
        }
        // A pull takes words off the stored page 3; page 2, on show, gets an end line from the flow.
        await f.db.pages.update(p3, { contentHTML: '<p>start</p>' });
        journal.followCarriedRecord(p3, carried, '<p>start</p>');
        await f.db.pages.update(p3, { contentHTML: '<p>art</p>' });
        journal.followCarriedRecord(p3, '<p>start</p>', '<p>art</p>');
        f.storedText.set(p2, carried);
        const shown = f.mount(p2);
        shown.view.dispatch(
          shown.state.tr.insert(shown.state.doc.content.size, shown.schema.nodes.paragraph.create()).setMeta('addToHistory', false),
        );
        journal.followCarried(p2, () => shown.getHTML());
        const followed = shown.getHTML();

        expect(await journal.journalUndo()).toBe(true);
        expect((await f.page(p3)).contentHTML).toBe('<p>start</p>');
        expect(shown.getHTML()).toBe('<p>start</p>');
        expect(await journal.journalRedo()).toBe(true);
        expect((await f.page(p3)).contentHTML).toBe('<p>art</p>');
        expect(shown.getHTML()).toBe(followed);
      },
    ],
    [
      'puts a push of carried words that starts a step of its own in the group that carried them',
      async ({ ids: [p1, p2, p3], journal, ...f }) => {
        f.mount(p1);
        f.type(p1, ' typed');
        const grp = journal.pushGroup(p1, false)!;
        await f.db.pages.update(p2, { contentHTML: '<p>over</p><p>start</p>' });
        journal.recordCarry(p2, '<p>start</p>', '<p>over</p><p>start</p>', grp);
        // Shown, page 2 pushes its last block on to the stored page 3 as a step of its own.
        f.storedText.set(p2, '<p>over</p><p>start</p>');
        const second = f.mount(p2);
        second.commands.deleteRange({ from: 6, to: second.state.doc.content.size });
        expect(journal.pushGroup(p2, true)).toBe(grp);
        await f.db.pages.update(p3, { contentHTML: '<p>start</p><p>start</p>' });
        journal.recordCarry(p3, '<p>start</p>', '<p>start</p><p>start</p>', grp);
        // Typing elsewhere afterwards is a step of its own.
        f.type(p1, '!');

        expect(await journal.journalUndo()).toBe(true);
        expect(f.text(p1)).toBe('start typed');
        expect(await journal.journalUndo()).toBe(true);
        expect(f.text(p1)).toBe('start');
        expect(f.text(p2)).toBe('start');
        expect((await f.page(p3)).contentHTML).toBe('<p>start</p>');
        expect(await journal.journalUndo()).toBe(false);
      },
    ],
    [
      'drops an ink step whose layer has no snapshot left and undoes the next change instead',
      async ({ ids: [p1, p2], journal, ...f }) => {
        const layer = f.ink(p1, 0);
        await f.setMeta(p2, { title: 'T' });
        journal.recordInkStep(p1);
        expect(await journal.journalUndo()).toBe(true);
        expect((await f.page(p2)).title).toBe('');
        expect(journal.peekPage(p1)!.order).toEqual([]);
        expect(layer.undone).toBe(0);

        // "Undo stroke" with no snapshot anywhere drops the ink steps and changes nothing.
        journal.recordInkStep(p1);
        await f.setMeta(p2, { title: 'U' });
        expect(await journal.journalUndoWithin('ink', [p1, p2])).toBe(false);
        expect(journal.peekPage(p1)!.order).toEqual([]);
        expect((await f.page(p2)).title).toBe('U');
      },
    ],
    [
      'undoes only strokes with "Undo stroke", and forgets them when the ink layer goes',
      async ({ ids: [p1, p2], journal, ...f }) => {
        const layer = f.ink(p1, 2);
        journal.recordInkStep(p1);
        journal.recordInkStep(p1);
        await f.setMeta(p2, { title: 'Newer' });
        expect(await journal.journalUndoWithin('ink', [p2])).toBe(false);
        expect(await journal.journalUndoWithin('ink', [p1, p2])).toBe(true);
        expect(layer.undone).toBe(1);
        expect((await f.page(p2)).title).toBe('Newer');
        journal.detachInk(p1, { undo: () => false, redo: () => false }); // not registered: ignored
        expect(journal.peekPage(p1)!.redo).toHaveLength(1);
        journal.detachInk(p1, layer);
        expect(journal.peekPage(p1)!.order).toEqual([]);
        expect(journal.peekPage(p1)!.redo).toEqual([]);
        expect(await journal.journalUndo()).toBe(true);
        expect((await f.page(p2)).title).toBe('');
      },
    ],
    [
      'undoes and redoes a picture moved to the facing page as one step',
      async ({ ids: [p1, p2], journal, ...f }) => {
        await f.db.pages.update(p1, { images: [picture('pic')] });
        await f.setObjects({ [p1]: { images: [] }, [p2]: { images: [picture('pic', 400)] } });
        expect(await journal.journalUndo()).toBe(true);
        expect((await f.page(p1)).images.map((i) => i.x)).toEqual([10]);
        expect((await f.page(p2)).images).toEqual([]);
        expect(journal.journalCanStep('undo')).toBe(false);
        expect(await journal.journalRedo()).toBe(true);
        expect((await f.page(p1)).images).toEqual([]);
        expect((await f.page(p2)).images.map((i) => i.x)).toEqual([400]);
        expect(journal.journalCanStep('redo')).toBe(false);
        expect(await journal.journalUndo()).toBe(true);
        expect((await f.page(p1)).images.map((i) => i.id)).toEqual(['pic']);
      },
    ],
    [
      'applies a move recorded inside a group once, so it can still be redone',
      async ({ ids: [p1, p2], journal, ...f }) => {
        await f.db.pages.update(p1, { images: [picture('pic')] });
        await journal.withUndoGroup(() => f.setObjects({ [p1]: { images: [] }, [p2]: { images: [picture('pic', 400)] } }));
        expect(await journal.journalUndo()).toBe(true);
        expect((await f.page(p1)).images.map((i) => i.id)).toEqual(['pic']);
        expect([journal.peekPage(p1)!.redo.length, journal.peekPage(p2)!.redo.length]).toEqual([1, 1]);
        expect(await journal.journalRedo()).toBe(true);
        expect((await f.page(p1)).images).toEqual([]);
        expect((await f.page(p2)).images.map((i) => i.x)).toEqual([400]);
      },
    ],
    [
      'keeps a note added after undoing a move: the move can no longer be redone over it',
      async ({ ids: [p1, p2], journal, ...f }) => {
        await f.db.pages.update(p1, { images: [picture('pic')] });
        await f.setObjects({ [p1]: { images: [] }, [p2]: { images: [picture('pic', 400)] } });
        expect(await journal.journalUndo()).toBe(true);
        await f.setObjects({ [p1]: { shapes: [note('n1', 'keep me')] } });
        expect(journal.journalCanStep('redo')).toBe(false);
        expect(await journal.journalRedo()).toBe(false);
        const a = await f.page(p1);
        expect(a.shapes).toEqual([note('n1', 'keep me')]);
        expect(a.images.map((i) => i.id)).toEqual(['pic']);
        expect((await f.page(p2)).images).toEqual([]);
      },
    ],
    [
      'undoes and redoes a group spanning two pages and two kinds in one step',
      async ({ ids: [p1, p2], journal, ...f }) => {
        f.mount(p1);
        f.mount(p2);
        f.type(p1, ' before');
        await journal.withUndoGroup(async () => {
          f.type(p1, ' left');
          await f.setObjects({ [p2]: { shapes: [note('n')] } });
          f.type(p2, ' right');
        }, [p2]);
        expect(await journal.journalUndo()).toBe(true);
        expect([f.text(p1), f.text(p2), (await f.page(p2)).shapes]).toEqual(['start before', 'start', []]);
        expect(await journal.journalRedo()).toBe(true);
        expect([f.text(p1), f.text(p2), (await f.page(p2)).shapes]).toEqual(['start before left', 'start right', [note('n')]]);
      },
    ],
    [
      'leaves nothing to undo once the notebook is closed',
      async ({ ids: [p1, p2], journal, ...f }) => {
        f.mount(p1);
        f.type(p1, 'x');
        await f.setMeta(p2, { title: 'T' });
        journal.clearJournal();
        expect(journal.journalCanStep('undo')).toBe(false);
        expect(await journal.journalUndo()).toBe(false);
        expect(f.text(p1)).toBe('startx');
        expect((await f.page(p2)).title).toBe('T');
      },
    ],
  ])('%s', async (_name, run) => {
    await run(fx);
  });
});

describe('header steps', () => {
  type Op = ['title', string, number] | ['text', number] | ['remove', number];
  it.each<[string, Op[], string[]]>([
    [
      'one burst with pauses under 1200 ms is one step',
      [
        ['title', 'a', 0],
        ['title', 'ab', 1100],
        ['title', 'abc', 2200],
      ],
      [''],
    ],
    [
      'a pause of 1200 ms starts a new step',
      [
        ['title', 'a', 0],
        ['title', 'ab', 1200],
      ],
      ['a', ''],
    ],
    [
      'typing text in between splits the burst',
      [
        ['title', 'a', 0],
        ['text', 100],
        ['title', 'ab', 200],
      ],
      ['a', 'a', ''],
    ],
    [
      'removing the field is a step of its own',
      [
        ['title', 'a', 0],
        ['remove', 100],
      ],
      ['a', ''],
    ],
  ])('%s', async (_name, ops, titlesAfterEachUndo) => {
    const [p1] = fx.ids;
    fx.mount(p1);
    const start = fx.clock.now;
    for (const op of ops) {
      if (op[0] === 'title') {
        fx.clock.now = start + op[2];
        await fx.setMeta(p1, { title: op[1] }, true);
      } else if (op[0] === 'text') {
        fx.clock.now = start + op[1];
        fx.type(p1, 't');
      } else {
        fx.clock.now = start + op[1];
        await fx.setMeta(p1, { title: '', showTitle: false }, false);
      }
    }
    const titles = await undoAll(async () => (await fx.page(p1)).title);
    expect(titles).toEqual(titlesAfterEachUndo);
  });

  it('puts back an absent visibility flag as absent', async () => {
    const [, p2] = fx.ids;
    await fx.db.pages.update(p2, { showTags: undefined });
    await fx.setMeta(p2, { showTags: true });
    expect(await fx.journal.journalUndo()).toBe(true);
    expect('showTags' in (await fx.page(p2))).toBe(false);
    expect(await fx.journal.journalRedo()).toBe(true);
    expect((await fx.page(p2)).showTags).toBe(true);
  });
});

describe('readiness', () => {
  it('drops a step whose page never gets its editor, after the opener failed and 60 checks', async () => {
    const [p1, p2] = fx.ids;
    await fx.setMeta(p2, { title: 'Older' });
    fx.mount(p1);
    fx.type(p1, 'x');
    fx.unmount(p1);
    const calls: string[] = [];
    fx.journal.setPageOpener((pageId) => {
      calls.push(pageId);
      return Promise.reject(new Error('turn failed'));
    });
    expect(await fx.journal.journalUndo()).toBe(true);
    expect(calls).toEqual([p1, p2]);
    expect(fx.slept).toEqual(Array(59).fill(50));
    expect((await fx.page(p2)).title).toBe('');
    expect(fx.journal.peekPage(p1)!.order).toEqual([]);
  });

  it('applies header and object steps at once when no opener is set', async () => {
    const [p1] = fx.ids;
    fx.journal.setPageOpener(null);
    await fx.setObjects({ [p1]: { shapes: [note('n')] } });
    expect(await fx.journal.journalUndo()).toBe(true);
    expect(fx.slept).toEqual([]);
    expect((await fx.page(p1)).shapes).toEqual([]);
  });
});

describe('other paths into the editor', () => {
  it('sends a beforeinput history undo through the journal, not the editor alone', async () => {
    const [p1, p2] = fx.ids;
    const editor = fx.mount(p1);
    fx.type(p1, 'x');
    await fx.setMeta(p2, { title: 'Newest' });
    const event = new InputEvent('beforeinput', { inputType: 'historyUndo', bubbles: true, cancelable: true });
    editor.view.dom.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    await expect.poll(async () => (await fx.page(p2)).title).toBe('');
    expect(fx.text(p1)).toBe('startx');
    expect(textEntries(p1)).toBe(1);
  });

  it('stops routing once the editor is detached', async () => {
    const [p1] = fx.ids;
    const editor = fx.mount(p1);
    fx.type(p1, 'x');
    fx.journal.detachEditor(p1, editor);
    const event = new InputEvent('beforeinput', { inputType: 'historyUndo', bubbles: true, cancelable: true });
    editor.view.dom.dispatchEvent(event);
    // The journal's plugin is gone; the history plugin handles it itself.
    expect(fx.text(p1)).toBe('start');
    fx.editors.delete(p1);
    editor.destroy();
  });
});

describe('groups', () => {
  it('passes a failure on and puts the open group back', async () => {
    const [p1] = fx.ids;
    await expect(
      fx.journal.withUndoGroup(async () => {
        fx.journal.recordInkStep(p1);
        throw new Error('write failed');
      }),
    ).rejects.toThrow('write failed');
    fx.journal.recordInkStep(p1);
    const [inGroup, after] = fx.journal.peekPage(p1)!.order;
    expect(inGroup.grp).toBeTypeOf('number');
    expect(after.grp).toBeUndefined();
  });

  it('keeps typing on another page out of a group that waits on the database', async () => {
    const [p1, p2] = fx.ids;
    fx.mount(p2);
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const work = fx.journal.withUndoGroup(async () => {
      await gate;
      await fx.setObjects({ [p1]: { shapes: [note('n')] } });
    }, [p1]);
    fx.type(p2, ' typed');
    release();
    await work;
    expect(fx.journal.peekPage(p2)!.order.map((e) => e.grp)).toEqual([undefined]);
    // The group is the newest step: undoing it leaves the typing in place.
    expect(await fx.journal.journalUndo()).toBe(true);
    expect([(await fx.page(p1)).shapes, fx.text(p2)]).toEqual([[], 'start typed']);
    expect(await fx.journal.journalUndo()).toBe(true);
    expect(fx.text(p2)).toBe('start');
  });

  it('lets a nested group join the outer one and resolves to the result', async () => {
    const [p1, p2] = fx.ids;
    const result = await fx.journal.withUndoGroup(async () => {
      fx.journal.recordInkStep(p1);
      await fx.journal.withUndoGroup(() => fx.journal.recordInkStep(p2));
      fx.journal.recordInkStep(p1);
      fx.journal.recordInkStep(p2);
      return 7;
    }, [p2]);
    expect(result).toBe(7);
    const groups = new Set([...fx.journal.peekPage(p1)!.order, ...fx.journal.peekPage(p2)!.order].map((e) => e.grp));
    expect(groups.size).toBe(1);
  });
});
