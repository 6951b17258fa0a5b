// Counts pending saves so the notebook view can show "Saving…" until the
// last of them settles, in whatever order they settle.

export type SaveState = 'saved' | 'saving';

export interface SaveTracker {
  /** Counts `promise` as pending until it settles; gives back its value or failure unchanged. */
  track<T>(promise: Promise<T>): Promise<T>;
  pending(): number;
  /** Resolves the next time no save is pending; at once when none is. */
  idle(): Promise<void>;
}

/** A tracker that reports every change of the save state to `onState`. */
export function createSaveTracker(onState: (state: SaveState) => void): SaveTracker {
  let count = 0;
  let waiters: (() => void)[] = [];
  const settle = () => {
    count--;
    if (count !== 0) return;
    onState('saved');
    const done = waiters;
    waiters = [];
    for (const resolve of done) resolve();
  };
  return {
    track<T>(promise: Promise<T>): Promise<T> {
      count++;
      if (count === 1) onState('saving');
      return Promise.resolve(promise).then(
        (value) => {
          settle();
          return value;
        },
        (err: unknown) => {
          settle();
          throw err;
        },
      );
    },
    pending: () => count,
    idle: () => (count === 0 ? Promise.resolve() : new Promise<void>((resolve) => waiters.push(resolve))),
  };
}
