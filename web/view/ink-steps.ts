// A page's ink undo steps, kept for as long as the notebook is open rather
// than as long as the page's layer is on screen: "Undo stroke" must still
// reach a page that has left the spread. Each step is the page's drawing as
// a PNG (a few kilobytes, where raw pixels would be megabytes), so keeping
// them for many pages costs little.
//
// While the page's layer is mounted it shows each step on its canvas; when
// it is not, a step is written straight to the page's stored drawing. Either
// way every write goes through the page's one ordered chain, so a step never
// lands under a stroke made after it.
//
// A failed write is never reported as saved: the page stays unsaved (one open
// pending save keeps the save state from reading "Saved") until a later write
// of its drawing lands, be it the next stroke, an undo, or the retry that
// every flush of the notebook (a page turn, the app ending) and its closing
// run for each page left unsaved.

import { createWriteChain, SnapshotHistory } from './ink-strokes';

/** A drawing: its PNG, or null for an empty canvas. */
export type InkShot = Blob | null;

/** The mounted layer of a page, as its steps see it. */
export interface InkView {
  /** Paints a drawing once it is at hand, resolving when it shows; a later call wins over an earlier one. */
  show(shot: Promise<InkShot>): Promise<void>;
  /** The canvas as a PNG while a stroke is being drawn (not yet stored), else null. */
  unsaved(): Promise<Blob> | null;
}

export interface InkStepsPorts {
  /** Stores the page's drawing. */
  write(pageId: string, png: Blob): Promise<unknown>;
  /**
   * Counts a pending write, from its request until it settles, and reports
   * its failure; never rejects (the steps keep the page unsaved themselves).
   */
  track(pageId: string, pending: Promise<unknown>): Promise<unknown>;
  /** A fully transparent PNG of the canvas size: a cleared drawing is stored as one, never as none. */
  blank(): Promise<Blob>;
}

export class PageInkSteps {
  private history = new SnapshotHistory<Promise<InkShot>>();
  private shown: Promise<InkShot> | null = null;
  private chain = createWriteChain();
  private view: InkView | null = null;
  /** Writes asked for, the newest that landed and the newest that failed, counted in order of asking. */
  private asked = 0;
  private landed = 0;
  private failed = 0;
  /** Ends the open pending save that stands for a failed write; null when none is held. */
  private releaseUnsaved: (() => void) | null = null;
  /** The notebook closed: a failed write holds nothing any more. */
  private gone = false;

  constructor(
    readonly pageId: string,
    private ports: InkStepsPorts,
  ) {}

  /** The drawing the page has now, or null when no layer has loaded it yet. */
  get drawing(): Promise<InkShot> | null {
    return this.shown;
  }

  /** A layer has painted the stored drawing it found; ignored once the steps know the page's drawing. */
  loaded(shot: InkShot): void {
    this.shown ??= Promise.resolve(shot);
  }

  /** The layer that shows the page from now on (null when it goes), and the write it saves through. */
  bind(view: InkView | null, ports?: InkStepsPorts): void {
    this.view = view;
    if (ports) this.ports = ports;
  }

  /** Unbinds `view` only if it is still the bound one. */
  unbind(view: InkView): void {
    if (this.view === view) this.view = null;
  }

  /** A stroke or a clearing starts: the drawing before it becomes an undo step. */
  begin(): void {
    this.history.push(this.shown ?? Promise.resolve(null));
  }

  /** A stroke or clearing ended with the canvas as `png`: it becomes the page's drawing and is stored. */
  commit(png: Promise<Blob>): Promise<unknown> {
    this.shown = png;
    return this.store(png);
  }

  undo(): Promise<boolean> {
    return this.step('undo');
  }

  redo(): Promise<boolean> {
    return this.step('redo');
  }

  get sizes(): { undo: number; redo: number } {
    return this.history.sizes;
  }

  /** True while the newest write of the page's drawing failed and none after it has landed. */
  get isUnsaved(): boolean {
    return this.failed > this.landed;
  }

  /** Writes the page's drawing again when its last write failed. */
  retry(): void {
    if (this.isUnsaved) void this.store(this.current());
  }

  /** The notebook closes: a drawing whose write failed is written one last time, and nothing stays held for it. */
  leave(): void {
    this.gone = true;
    this.retry();
    this.release();
  }

  private async step(direction: 'undo' | 'redo'): Promise<boolean> {
    // Taken synchronously, so quick steps come off the stacks in order.
    const current = this.view?.unsaved() ?? this.shown ?? Promise.resolve(null);
    const shot = direction === 'undo' ? this.history.undo(current) : this.history.redo(current);
    if (!shot) return false;
    this.shown = shot;
    // Done once the canvas shows it (when a layer does) and the page stores it.
    await Promise.all([this.view?.show(shot), this.store(this.current())]);
    return true;
  }

  /** The page's drawing as it is to be stored: a cleared one as a transparent picture. */
  private current(): Promise<Blob> {
    return (this.shown ?? Promise.resolve(null)).then((s) => s ?? this.ports.blank());
  }

  private store(png: Promise<Blob>): Promise<unknown> {
    png.catch(() => undefined);
    const n = ++this.asked;
    // The unsaved mark is taken before the write's own count drops, so the state never reads "Saved" in between.
    const written = this.chain(async () => this.ports.write(this.pageId, await png)).then(
      (value) => {
        this.landed = Math.max(this.landed, n);
        if (!this.isUnsaved) this.release();
        return value;
      },
      (err: unknown) => {
        if (n > this.landed) {
          this.failed = Math.max(this.failed, n);
          this.holdUnsaved();
        }
        throw err;
      },
    );
    return this.ports.track(this.pageId, written);
  }

  private holdUnsaved(): void {
    if (this.releaseUnsaved || this.gone) return;
    void this.ports.track(this.pageId, new Promise<void>((resolve) => (this.releaseUnsaved = resolve)));
  }

  private release(): void {
    const done = this.releaseUnsaved;
    this.releaseUnsaved = null;
    done?.();
  }
}

const steps = new Map<string, PageInkSteps>();

/** The page's steps, made on first use. */
export function inkStepsFor(pageId: string, ports: InkStepsPorts): PageInkSteps {
  let s = steps.get(pageId);
  if (!s) {
    s = new PageInkSteps(pageId, ports);
    steps.set(pageId, s);
  }
  return s;
}

/** Writes again the drawing of every page whose last write failed. */
export function retryUnsavedInk(): void {
  for (const s of steps.values()) s.retry();
}

/** Forgets every page's steps: the notebook closed, and its journal with it. A failed drawing is written one last time. */
export function forgetInkSteps(): void {
  for (const s of steps.values()) s.leave();
  steps.clear();
}
