// Messages of the home screen's top banner. Ids come from one counter for
// the whole run, so two messages with the same text are distinct values and
// the second starts its own countdown.

export type BannerKind = 'note' | 'error';

export interface BannerMessage {
  kind: BannerKind;
  text: string;
  id: number;
}

let lastId = 0;

/** A new message with the next id of this run (from 1). */
export function newBannerMessage(kind: BannerKind, text: string): BannerMessage {
  lastId += 1;
  return { kind, text, id: lastId };
}

/** How long a message stays before it closes itself, in milliseconds. */
export function bannerLifetime(kind: BannerKind): number {
  return kind === 'error' ? 9_000 : 5_000;
}

let held: BannerMessage | null = null;
const heldListeners = new Set<() => void>();

/**
 * Keeps a message for the shelf that shows next, or shows now: the outcome
 * of work that ended after the shelf that started it closed. A later one
 * replaces it.
 */
export function holdBannerMessage(kind: BannerKind, text: string): void {
  held = newBannerMessage(kind, text);
  for (const listener of heldListeners) listener();
}

/** The held message, once; null when none waits. */
export function takeHeldBannerMessage(): BannerMessage | null {
  const message = held;
  held = null;
  return message;
}

/** Calls `listener` whenever a message is held; returns the remover. */
export function onHeldBannerMessage(listener: () => void): () => void {
  heldListeners.add(listener);
  return () => {
    heldListeners.delete(listener);
  };
}
