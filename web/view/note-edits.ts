// Sticky-note edits waiting to be saved: every edit of a note merges into
// its pending changes and restarts its 700 ms timer, so a burst of typing is
// written once, as one undo step, when the typing pauses. A note's pending
// changes are also written when its text loses the focus, before it moves to
// the facing page, and when the layer goes.

import type { PlacedShape } from '../data/records';
import { NOTE_SAVE_MS } from './object-geometry';

export type NoteChanges = Partial<Pick<PlacedShape, 'text' | 'height'>>;

export interface NoteEditPorts {
  /** Writes the note's changes as one step. */
  write: (id: string, changes: NoteChanges) => Promise<void>;
  /** The note's last write has settled and no newer edit waits. */
  settled: (id: string, write: Promise<void>) => void;
  /** Counts the wait for the pause as a pending save; the promise settles once the changes are written or dropped. */
  trackWait?: (waiting: Promise<void>) => void;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export class NoteEdits {
  private pending = new Map<string, { changes: NoteChanges; timer: unknown; release: () => void }>();
  private readonly setTimer: (fn: () => void, ms: number) => unknown;
  private readonly clearTimer: (handle: unknown) => void;

  constructor(private readonly ports: NoteEditPorts) {
    this.setTimer = ports.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    this.clearTimer = ports.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  }

  edit(id: string, changes: NoteChanges): void {
    const was = this.pending.get(id);
    if (was) this.clearTimer(was.timer);
    let release = was?.release;
    if (!release) {
      const waiting = new Promise<void>((resolve) => (release = resolve));
      this.ports.trackWait?.(waiting);
    }
    const timer = this.setTimer(() => void this.flush(id), NOTE_SAVE_MS);
    this.pending.set(id, { changes: { ...was?.changes, ...changes }, timer, release: release! });
  }

  has(id: string): boolean {
    return this.pending.has(id);
  }

  /** Writes the note's pending changes at once; nothing when none wait. */
  flush(id: string): Promise<void> {
    const was = this.pending.get(id);
    if (!was) return Promise.resolve();
    this.clearTimer(was.timer);
    this.pending.delete(id);
    const write = this.ports.write(id, was.changes);
    // Released once the write itself is counted, so the save state never reads "Saved" in between.
    was.release();
    const done = () => {
      if (!this.pending.has(id)) this.ports.settled(id, write);
    };
    write.then(done, done);
    return write;
  }

  flushAll(): void {
    void this.writeAllPending()?.catch(() => undefined);
  }

  /** Writes every note's pending changes at once; undefined when none wait. */
  writeAllPending(): Promise<unknown> | undefined {
    const ids = [...this.pending.keys()];
    return ids.length === 0 ? undefined : Promise.all(ids.map((id) => this.flush(id)));
  }

  /** Forgets the note's pending changes (it is being deleted). */
  discard(id: string): void {
    const was = this.pending.get(id);
    if (!was) return;
    this.clearTimer(was.timer);
    this.pending.delete(id);
    was.release();
  }
}
