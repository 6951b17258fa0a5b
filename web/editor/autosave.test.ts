import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSaveTracker, type SaveState } from '../shell/save-tracker';
import { createAutosave } from './autosave';

function setup(fail: () => boolean = () => false) {
  const writes: string[] = [];
  const errors: unknown[] = [];
  const states: SaveState[] = [];
  const tracker = createSaveTracker((s) => states.push(s));
  const autosave = createAutosave({
    write: async (html) => {
      writes.push(html);
      if (fail()) throw new Error('The disk is full.');
    },
    trackSave: (p) => tracker.track(p),
    onError: (err) => errors.push(err),
  });
  return { autosave, writes, errors, states, tracker };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('autosave', () => {
  it('writes a burst of changes once, 400 ms after its first, with the text of that moment', async () => {
    const { autosave, writes } = setup();
    autosave.schedule(() => '<p>a</p>');
    await vi.advanceTimersByTimeAsync(300);
    autosave.schedule(() => '<p>ab</p>');
    await vi.advanceTimersByTimeAsync(99);
    expect(writes).toEqual([]);
    expect(autosave.isPending()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes).toEqual(['<p>ab</p>']);
    expect(autosave.isPending()).toBe(false);
  });

  it('writes typing that never pauses every 400 ms, so a crash loses at most the last 400 ms', async () => {
    const { autosave, writes } = setup();
    let text = '';
    // A key every 150 ms for two seconds: the pause a plain debounce waits for never comes.
    for (let t = 0; t < 2000; t += 150) {
      text += 'x';
      autosave.schedule(() => `<p>${text}</p>`);
      await vi.advanceTimersByTimeAsync(150);
    }
    expect(writes.map((w) => w.length - 7)).toEqual([3, 6, 9, 12]);
    await vi.advanceTimersByTimeAsync(400);
    expect(writes.at(-1)).toBe(`<p>${text}</p>`);
    expect(autosave.isPending()).toBe(false);
  });

  it('reads the text once per write, not once per change', async () => {
    const { autosave, writes } = setup();
    let reads = 0;
    for (let i = 0; i < 20; i++) {
      const text = `<p>${'x'.repeat(i + 1)}</p>`;
      autosave.schedule(() => (reads++, text));
    }
    await vi.advanceTimersByTimeAsync(400);
    expect(writes).toEqual([`<p>${'x'.repeat(20)}</p>`]);
    expect(reads).toBe(1);
  });

  it('reads as saving from the first change until its write is done, and not after a cancel', async () => {
    let finish = () => {};
    const states: SaveState[] = [];
    const tracker = createSaveTracker((s) => states.push(s));
    const autosave = createAutosave({
      write: () => new Promise<void>((done) => (finish = done)),
      trackSave: (p) => tracker.track(p),
      onError: () => {},
    });
    autosave.schedule(() => '<p>a</p>');
    expect(states).toEqual(['saving']);
    await vi.advanceTimersByTimeAsync(400);
    expect(tracker.pending()).toBe(1);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(states).toEqual(['saving', 'saved']);

    autosave.schedule(() => '<p>ab</p>');
    autosave.flush('<p>ab</p>');
    await vi.advanceTimersByTimeAsync(0);
    expect([states, tracker.pending()]).toEqual([['saving', 'saved', 'saving'], 1]);
    finish();
    await vi.advanceTimersByTimeAsync(0);

    autosave.schedule(() => '<p>abc</p>');
    autosave.cancel();
    await vi.advanceTimersByTimeAsync(0);
    expect(tracker.pending()).toBe(0);
    expect(states.at(-1)).toBe('saved');
  });

  it('stays pending while a write is under way, so a stored copy from before it is not taken for newer', async () => {
    let finish = () => {};
    const autosave = createAutosave({
      write: () => new Promise<void>((done) => (finish = done)),
      trackSave: (p) => p,
      onError: () => {},
    });
    autosave.schedule(() => '<p>a</p>');
    await vi.advanceTimersByTimeAsync(400);
    expect(autosave.isPending()).toBe(true);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(autosave.isPending()).toBe(false);
  });

  it('writes at once on a flush and not again later; a flush with nothing pending writes nothing', async () => {
    const { autosave, writes } = setup();
    autosave.flush('<p>x</p>');
    autosave.schedule(() => '<p>a</p>');
    await vi.advanceTimersByTimeAsync(100);
    autosave.flush('<p>abc</p>');
    await vi.advanceTimersByTimeAsync(1000);
    expect(writes).toEqual(['<p>abc</p>']);
  });

  it('keeps a failed save unsaved and announced until the next flush writes it', async () => {
    let failing = true;
    const { autosave, writes, errors, states, tracker } = setup(() => failing);
    autosave.schedule(() => '<p>a</p>');
    await vi.advanceTimersByTimeAsync(400);
    expect(errors).toHaveLength(1);
    expect(autosave.isPending()).toBe(true);
    expect(tracker.pending()).toBe(1);
    expect(states).toEqual(['saving']);

    failing = false;
    autosave.flush('<p>a</p>');
    await vi.advanceTimersByTimeAsync(0);
    expect(writes).toEqual(['<p>a</p>', '<p>a</p>']);
    expect(autosave.isPending()).toBe(false);
    expect(states).toEqual(['saving', 'saved']);
  });

  it('retries with the next change, and a page that goes away writes what it has without counting', async () => {
    let failing = true;
    const { autosave, writes, tracker } = setup(() => failing);
    autosave.schedule(() => '<p>a</p>');
    await vi.advanceTimersByTimeAsync(400);
    failing = false;
    autosave.schedule(() => '<p>ab</p>');
    await vi.advanceTimersByTimeAsync(400);
    expect(writes).toEqual(['<p>a</p>', '<p>ab</p>']);
    expect(tracker.pending()).toBe(0);

    autosave.schedule(() => '<p>abc</p>');
    autosave.flushOnLeave('<p>abcd</p>');
    await vi.advanceTimersByTimeAsync(0);
    expect(tracker.pending()).toBe(0);
    await vi.advanceTimersByTimeAsync(1000);
    expect(writes).toEqual(['<p>a</p>', '<p>ab</p>', '<p>abcd</p>']);
  });
});
