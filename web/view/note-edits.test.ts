import { describe, expect, it } from 'vitest';
import { NoteEdits, type NoteChanges } from './note-edits';
import { NOTE_SAVE_MS } from './object-geometry';

/** Note edits with a hand-driven clock and writes that settle when told. */
function setup() {
  let now = 0;
  const timers = new Map<number, { at: number; fn: () => void }>();
  let next = 1;
  const writes: { id: string; changes: NoteChanges; settle: () => void; fail: () => void }[] = [];
  const settled: string[] = [];
  // Every wait for a pause, and whether it is over.
  const waits: { over: boolean }[] = [];
  const edits = new NoteEdits({
    trackWait: (waiting) => {
      const w = { over: false };
      waits.push(w);
      void waiting.then(() => (w.over = true));
    },
    write: (id, changes) =>
      new Promise<void>((resolve, reject) => {
        writes.push({ id, changes, settle: resolve, fail: () => reject(new Error('The disk is full.')) });
      }),
    settled: (id) => settled.push(id),
    setTimer: (fn, ms) => {
      timers.set(next, { at: now + ms, fn });
      return next++;
    },
    clearTimer: (h) => void timers.delete(h as number),
  });
  const advance = (ms: number) => {
    now += ms;
    for (const [h, t] of [...timers]) {
      if (t.at <= now) {
        timers.delete(h);
        t.fn();
      }
    }
  };
  return { edits, writes, settled, waits, advance };
}

const microtasks = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe('note edits', () => {
  it('counts the wait for the pause as pending until the write is asked for, or the note is dropped', async () => {
    const { edits, writes, waits, advance } = setup();
    edits.edit('n', { text: 'a' });
    edits.edit('n', { text: 'ab' });
    edits.edit('m', { text: 'x' });
    await microtasks();
    expect(waits).toEqual([{ over: false }, { over: false }]);
    advance(NOTE_SAVE_MS);
    await microtasks();
    expect(writes.map((w) => w.id)).toEqual(['n', 'm']);
    expect(waits.map((w) => w.over)).toEqual([true, true]);
    edits.edit('n', { text: 'abc' });
    edits.discard('n');
    await microtasks();
    expect(waits.map((w) => w.over)).toEqual([true, true, true]);
  });

  it('a burst of keystrokes with pauses under 700 ms is one write after the last', () => {
    const { edits, writes, advance } = setup();
    edits.edit('n', { text: 'a' });
    advance(NOTE_SAVE_MS - 1);
    edits.edit('n', { text: 'ab' });
    edits.edit('n', { height: 120 });
    advance(NOTE_SAVE_MS - 1);
    expect(writes).toHaveLength(0);
    advance(1);
    expect(writes.map((w) => [w.id, w.changes])).toEqual([['n', { text: 'ab', height: 120 }]]);
    advance(5000);
    expect(writes).toHaveLength(1);
  });

  it('a flush writes at once; the settle waits until no newer edit is pending', async () => {
    const { edits, writes, settled, advance } = setup();
    edits.edit('n', { text: 'a' });
    void edits.flush('n');
    edits.edit('n', { text: 'ab' });
    writes[0].settle();
    await Promise.resolve();
    await Promise.resolve();
    expect(settled).toEqual([]);
    advance(NOTE_SAVE_MS);
    writes[1].settle();
    await Promise.resolve();
    await Promise.resolve();
    expect(settled).toEqual(['n']);
    expect(writes.map((w) => w.changes.text)).toEqual(['a', 'ab']);
  });

  it('a deleted note drops its pending text; flushing all writes every note once', () => {
    const { edits, writes, advance } = setup();
    edits.edit('gone', { text: 'x' });
    edits.discard('gone');
    edits.edit('a', { text: '1' });
    edits.edit('b', { text: '2' });
    edits.flushAll();
    advance(NOTE_SAVE_MS * 2);
    expect(writes.map((w) => w.id)).toEqual(['a', 'b']);
    expect(edits.has('a')).toBe(false);
  });

  it('a failed write keeps its changes pending, under newer edits, until a write succeeds', async () => {
    const { edits, writes, settled, waits, advance } = setup();
    edits.edit('n', { text: 'ab' });
    void edits.flush('n').catch(() => undefined);
    edits.edit('n', { height: 120 });
    writes[0].fail();
    await microtasks();
    // Not settled: the typed text stays on show, and the save state is not "saved".
    expect(settled).toEqual([]);
    advance(NOTE_SAVE_MS);
    expect(writes[1].changes).toEqual({ text: 'ab', height: 120 });
    writes[1].fail();
    await microtasks();
    expect(edits.has('n')).toBe(true);
    expect(waits.at(-1)!.over).toBe(false);
    void edits.flush('n');
    expect(writes[2].changes).toEqual({ text: 'ab', height: 120 });
    writes[2].settle();
    await microtasks();
    expect(settled).toEqual(['n']);
    expect(waits.every((w) => w.over)).toBe(true);
    advance(NOTE_SAVE_MS * 2);
    expect(writes).toHaveLength(3);
  });

  it('once the layer has gone, a failed write holds nothing', async () => {
    const { edits, writes, waits } = setup();
    edits.edit('n', { text: 'ab' });
    edits.flushAll();
    writes[0].fail();
    await microtasks();
    expect(edits.has('n')).toBe(false);
    expect(waits.every((w) => w.over)).toBe(true);
  });
});
