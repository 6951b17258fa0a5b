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
   * Counts a pending write, from its request until it lands, and reports its
   * failure; never rejects (the next stroke stores the whole canvas again).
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

  private async step(direction: 'undo' | 'redo'): Promise<boolean> {
    // Taken synchronously, so quick steps come off the stacks in order.
    const current = this.view?.unsaved() ?? this.shown ?? Promise.resolve(null);
    const shot = direction === 'undo' ? this.history.undo(current) : this.history.redo(current);
    if (!shot) return false;
    this.shown = shot;
    // Done once the canvas shows it (when a layer does) and the page stores it.
    await Promise.all([this.view?.show(shot), this.store(shot.then((s) => s ?? this.ports.blank()))]);
    return true;
  }

  private store(png: Promise<Blob>): Promise<unknown> {
    png.catch(() => undefined);
    return this.ports.track(
      this.pageId,
      this.chain(async () => this.ports.write(this.pageId, await png)),
    );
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

/** Forgets every page's steps: the notebook closed, and its journal with it. */
export function forgetInkSteps(): void {
  steps.clear();
}
