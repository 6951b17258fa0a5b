// Counts pending saves so the notebook view can show "Saving…" until the
// last of them settles, in whatever order they settle.

export type SaveState = 'saved' | 'saving';

export interface SaveTracker {
  /** Counts `promise` as pending until it settles; gives back its value or failure unchanged. */
  track<T>(promise: Promise<T>): Promise<T>;
  pending(): number;
}

/** A tracker that reports every change of the save state to `onState`. */
export function createSaveTracker(onState: (state: SaveState) => void): SaveTracker {
  let count = 0;
  const settle = () => {
    count--;
    if (count === 0) onState('saved');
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
  };
}
