// Sticky-note edits waiting to be saved: every edit of a note merges into
// its pending changes and restarts its 700 ms timer, so a burst of typing is
// written once, as one undo step, when the typing pauses. A note's pending
// changes are also written when its text loses the focus, before it moves to
// the facing page, and when the layer goes. Changes whose write failed stay
// pending (newer edits win over them) and go with the next edit or flush;
// only once the layer has gone is there nobody left to write them.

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
  /** The layer has gone: a failed write is not kept for a next one. */
  private gone = false;
  private readonly setTimer: (fn: () => void, ms: number) => unknown;
  private readonly clearTimer: (handle: unknown) => void;

  constructor(private readonly ports: NoteEditPorts) {
    this.setTimer = ports.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    this.clearTimer = ports.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  }

  edit(id: string, changes: NoteChanges): void {
    const was = this.pending.get(id);
    if (was) this.clearTimer(was.timer);
    const timer = this.setTimer(() => void this.flush(id).catch(() => undefined), NOTE_SAVE_MS);
    this.pending.set(id, { changes: { ...was?.changes, ...changes }, timer, release: was?.release ?? this.holdWait() });
  }

  /** Counts a wait as a pending save; gives back its release. */
  private holdWait(): () => void {
    let release!: () => void;
    this.ports.trackWait?.(new Promise<void>((resolve) => (release = resolve)));
    return release;
  }

  /** Puts changes whose write failed back under whatever was edited since; no timer: the next edit or flush writes them. */
  private keepFailed(id: string, changes: NoteChanges): void {
    if (this.gone) return;
    const now = this.pending.get(id);
    if (now) now.changes = { ...changes, ...now.changes };
    else this.pending.set(id, { changes, timer: null, release: this.holdWait() });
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
    write.then(done, () => {
      this.keepFailed(id, was.changes);
      done();
    });
    return write;
  }

  /** The layer is shown (again, under React's strict mode); gives back its going, which writes every note's pending changes for the last time. */
  open(): () => void {
    this.gone = false;
    return () => this.flushAll();
  }

  /** Writes every note's pending changes, for the last time: the layer goes. */
  flushAll(): void {
    this.gone = true;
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
