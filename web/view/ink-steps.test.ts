import { describe, expect, it } from 'vitest';
import { createSaveTracker, type SaveState } from '../shell/save-tracker';
import { MAX_INK_SNAPSHOTS } from './ink-strokes';
import { PageInkSteps, type InkShot, type InkStepsPorts, type InkView } from './ink-steps';

const png = (name: string) => new Blob([name], { type: 'image/png' });
const text = (b: InkShot) => (b ? b.text() : Promise.resolve(null));

/** Ports that keep every write in order of landing; `hold` delays the next write until released. */
function recordingPorts() {
  const landed: string[] = [];
  const holds: (() => void)[] = [];
  let holdNext = false;
  const ports: InkStepsPorts = {
    async write(_id, blob) {
      if (holdNext) {
        holdNext = false;
        await new Promise<void>((ok) => holds.push(ok));
      }
      landed.push(await blob.text());
    },
    track: (_id, pending) => pending.catch(() => undefined),
    blank: async () => png('blank'),
  };
  return {
    ports,
    landed,
    hold: () => (holdNext = true),
    /** Waits until the held write is reached; answers the function that lets it land. */
    async release() {
      while (holds.length === 0) await new Promise((ok) => setTimeout(ok, 0));
      return holds.shift()!;
    },
  };
}

function stroke(steps: PageInkSteps, name: string) {
  steps.begin();
  return steps.commit(Promise.resolve(png(name)));
}

describe('page ink steps', () => {
  it('undoes and redoes strokes into the stored drawing with no layer shown', async () => {
    const { ports, landed } = recordingPorts();
    const steps = new PageInkSteps('p1', ports);
    steps.loaded(null);
    await stroke(steps, 'A');
    await stroke(steps, 'A+B');
    // The layer went with its page; its steps stay.
    expect(await steps.undo()).toBe(true);
    expect(await text(await steps.drawing!)).toBe('A');
    expect(await steps.undo()).toBe(true);
    // Back to the empty start: stored as a transparent picture, never as none.
    expect(await steps.undo()).toBe(false);
    expect(await steps.redo()).toBe(true);
    expect(landed).toEqual(['A', 'A+B', 'A', 'blank', 'A']);
    expect(steps.sizes).toEqual({ undo: 1, redo: 1 });
  });

  it('writes an undo after the stroke writes still on their way, never under them', async () => {
    const { ports, landed, hold, release } = recordingPorts();
    const steps = new PageInkSteps('p1', ports);
    steps.loaded(png('old'));
    await stroke(steps, 'old+A');
    hold();
    const slow = stroke(steps, 'old+A+B');
    const undone = steps.undo();
    const go = await release();
    expect(landed).toEqual(['old+A']);
    go();
    await Promise.all([slow, undone]);
    expect(landed).toEqual(['old+A', 'old+A+B', 'old+A']);
  });

  it('shows steps on the bound layer, keeps a stroke still being drawn for redo, and hands the undone drawing to a later layer', async () => {
    const { ports, landed } = recordingPorts();
    const steps = new PageInkSteps('p1', ports);
    const shown: Promise<InkShot>[] = [];
    let drawing: Blob | null = null;
    const view: InkView = { show: async (s) => void shown.push(s), unsaved: () => (drawing ? Promise.resolve(drawing) : null) };
    steps.bind(view);
    steps.loaded(null);
    await stroke(steps, 'A');
    steps.begin();
    drawing = png('A+half');
    expect(await steps.undo()).toBe(true);
    expect(await Promise.all(shown.map((s) => s.then(text)))).toEqual(['A']);
    drawing = null;
    steps.unbind({ show: async () => undefined, unsaved: () => null }); // another layer's unbinding leaves this one bound
    expect(await steps.redo()).toBe(true);
    expect(await text(await shown[1])).toBe('A+half');
    steps.unbind(view);
    expect(await steps.undo()).toBe(true);
    expect(shown).toHaveLength(2);
    // A layer mounting now paints what the steps hold, not what it was given earlier.
    steps.loaded(png('stale'));
    expect(await text(await steps.drawing!)).toBe('A');
    expect(landed).toEqual(['A', 'A', 'A+half', 'A']);
  });

  it(`keeps the last ${MAX_INK_SNAPSHOTS} steps of a page`, async () => {
    const { ports } = recordingPorts();
    const steps = new PageInkSteps('p1', ports);
    steps.loaded(null);
    for (let i = 1; i <= MAX_INK_SNAPSHOTS + 1; i++) await stroke(steps, `s${i}`);
    for (let i = 0; i < MAX_INK_SNAPSHOTS; i++) expect(await steps.undo()).toBe(true);
    expect(await steps.undo()).toBe(false);
    expect(await text(await steps.drawing!)).toBe('s1');
  });

  it('keeps the page unsaved after a failed write until a later write of its drawing lands, and holds nothing once left', async () => {
    const states: SaveState[] = [];
    const tracker = createSaveTracker((state) => states.push(state));
    const landed: string[] = [];
    const failed: string[] = [];
    let full = true;
    const ports: InkStepsPorts = {
      async write(_id, blob) {
        if (full) throw new Error('The disk is full.');
        landed.push(await blob.text());
      },
      track: (id, pending) => tracker.track(pending).catch(() => void failed.push(id)),
      blank: async () => png('blank'),
    };
    const steps = new PageInkSteps('p1', ports);
    steps.loaded(null);
    await stroke(steps, 'A');
    expect(failed).toEqual(['p1']);
    expect([steps.isUnsaved, tracker.pending(), states]).toEqual([true, 1, ['saving']]);
    // Still full: the retry fails as well, and the page stays unsaved under one hold.
    steps.retry();
    while (failed.length < 2) await new Promise((ok) => setTimeout(ok, 0));
    expect([failed, tracker.pending(), states]).toEqual([['p1', 'p1'], 1, ['saving']]);
    full = false;
    steps.retry();
    await tracker.idle();
    expect([landed, steps.isUnsaved, states]).toEqual([['A'], false, ['saving', 'saved']]);
    steps.retry();
    expect(tracker.pending()).toBe(0);

    // Left while unsaved: written one last time, and a failure of it holds nothing.
    full = true;
    await stroke(steps, 'A+B');
    expect(tracker.pending()).toBe(1);
    steps.leave();
    await tracker.idle();
    while (failed.length < 4) await new Promise((ok) => setTimeout(ok, 0));
    expect([failed, landed, states]).toEqual([['p1', 'p1', 'p1', 'p1'], ['A'], ['saving', 'saved', 'saving', 'saved']]);
  });
});
