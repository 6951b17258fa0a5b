// Saving a page's text: at most 400 ms after a change, at once on request.
// The timer starts with the first change not yet written and is not pushed
// back by later ones, so typing that never pauses is still written every
// 400 ms, and a crash in the middle of it loses at most the last 400 ms.
// A failed write is never reported as saved: the page stays unsaved (the
// save state keeps showing it is not done), the failure is announced for
// the top banner, and the next change or flush writes the text again.

/** Longest time a change waits before the page's text is written, in ms. */
export const AUTOSAVE_MS = 400;

/** Window event announcing a failed page write; the detail is a SaveErrorDetail. */
export const SAVE_ERROR_EVENT = 'qv:save-error';

/** The sentence shown when a failed write carries none of its own. */
export const SAVE_FAILED = 'This page could not be saved.';

export interface SaveErrorDetail {
  pageId: string;
  /** The sentence for the top banner. */
  text: string;
}

export interface AutosaveOptions {
  /** Writes the page's text. */
  write(html: string): Promise<void>;
  /** Counts a promise as a pending save. */
  trackSave<T>(promise: Promise<T>): Promise<T>;
  /** Told of every failed write. */
  onError(err: unknown): void;
  delay?: number;
}

export interface Autosave {
  /**
   * A change: the text as `read` gives it when the timer ends is written,
   * 400 ms after the first change not yet written. The text is read once per
   * write, not once per change: serialising a full page on every key costs.
   */
  schedule(read: () => string): void;
  /** Writes `html` at once when a save is pending or the last write failed. */
  flush(html: string): void;
  /** As `flush`, without counting the write as a pending save; for a page that goes away. */
  flushOnLeave(html: string): void;
  /** Drops the pending timer; the caller writes the text itself. */
  cancel(): void;
  /** True while a write is waiting for its timer or under way, or the last write failed. */
  isPending(): boolean;
}

/** The autosave of one page. */
export function createAutosave({ write, trackSave, onError, delay = AUTOSAVE_MS }: AutosaveOptions): Autosave {
  let timer: ReturnType<typeof setTimeout> | null = null;
  // Reads the newest text of the changes the running timer will write.
  let latest: () => string = () => '';
  let seq = 0;
  let savedSeq = 0;
  let failedSeq = 0;
  let writing = 0;
  // While the page is unsaved after a failure, one open promise keeps the save state from reading "Saved".
  let releaseUnsaved: (() => void) | null = null;
  // While the timer runs, one open promise does the same: the change is not written yet.
  let releaseWaiting: (() => void) | null = null;

  const isUnsaved = () => failedSeq > savedSeq;

  function holdUnsaved(): void {
    if (releaseUnsaved) return;
    void trackSave(new Promise<void>((resolve) => (releaseUnsaved = resolve)));
  }

  function release(): void {
    const done = releaseUnsaved;
    releaseUnsaved = null;
    done?.();
  }

  function run(html: string, tracked: boolean): void {
    const n = ++seq;
    writing++;
    // The unsaved mark is taken before the write's own count drops, so the state never reads "saved" in between.
    const written = Promise.resolve()
      .then(() => write(html))
      .finally(() => writing--)
      .then(
        () => {
          savedSeq = Math.max(savedSeq, n);
          if (!isUnsaved()) release();
        },
        (err: unknown) => {
          if (n > savedSeq) {
            failedSeq = Math.max(failedSeq, n);
            if (tracked) holdUnsaved();
          }
          throw err;
        },
      );
    (tracked ? trackSave(written) : written).catch(onError);
  }

  // Released after the write that follows it has been counted, so the count never drops to 0 in between.
  function endWaiting(): void {
    const done = releaseWaiting;
    releaseWaiting = null;
    done?.();
  }

  function clearTimer(): boolean {
    if (timer === null) return false;
    clearTimeout(timer);
    timer = null;
    return true;
  }

  return {
    schedule(read) {
      latest = read;
      if (timer !== null) return;
      void trackSave(new Promise<void>((resolve) => (releaseWaiting = resolve)));
      timer = setTimeout(() => {
        timer = null;
        run(latest(), true);
        endWaiting();
      }, delay);
    },
    flush(html) {
      if (clearTimer() || isUnsaved()) run(html, true);
      endWaiting();
    },
    flushOnLeave(html) {
      if (clearTimer() || isUnsaved()) run(html, false);
      endWaiting();
      release();
    },
    cancel() {
      clearTimer();
      endWaiting();
    },
    isPending: () => timer !== null || writing > 0 || isUnsaved(),
  };
}
