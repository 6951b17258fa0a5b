// One page turn at a time: the view asks for a spread, the turner accepts
// or drops the request, appends pages past the end, pauses, and either
// shows the spread at once (reduced motion) or runs the leaf for the length
// of the animation. Whatever happens on the way (a failed append), the
// turning flag is cleared, so the view never stays unable to turn.

import { PAGE_TURN_MS, TURN_PAUSE_MS, turnDestination, type TurnDir } from './notebook-rules';

export interface TurnPorts {
  /** The page count now, or null while the page list is not loaded. */
  count(): number | null;
  /** The spread on show. */
  spread(): number;
  reduceMotion(): boolean;
  /** Flushes pending saves, clears the active editor and takes the focus away. */
  leave(): void;
  appendPage(): Promise<unknown>;
  /** Shows spread `to`. */
  show(to: number): void;
  /** Sets or clears the running leaf. */
  setLeaf(leaf: { dir: TurnDir; to: number } | null): void;
  sleep(ms: number): Promise<void>;
  /** Runs `fn` after `ms`; the leaf's end. */
  later(ms: number, fn: () => void): void;
  /** Told when `turning` changes. */
  turningChanged?(turning: boolean): void;
}

export interface Turner {
  /** Asks for spread `target`; resolves once the spread shows or its leaf starts (or at once when dropped). */
  turnTo(target: number): Promise<void>;
  /** Whether a turn is in progress, from its acceptance until its spread shows. */
  readonly turning: boolean;
}

export function createTurner(ports: TurnPorts): Turner {
  let turning = false;
  const setTurning = (on: boolean) => {
    turning = on;
    ports.turningChanged?.(on);
  };
  return {
    get turning() {
      return turning;
    },
    async turnTo(target) {
      const count = ports.count();
      if (turning || count === null || target === ports.spread() || target < 0) return;
      setTurning(true);
      let animating = false;
      try {
        ports.leave();
        const { to, append } = turnDestination(target, count);
        if (append) {
          await ports.appendPage();
          await ports.appendPage();
        }
        const dir: TurnDir = to > ports.spread() ? 'next' : 'prev';
        await ports.sleep(TURN_PAUSE_MS);
        if (ports.reduceMotion()) {
          ports.show(to);
          return;
        }
        ports.setLeaf({ dir, to });
        animating = true;
        ports.later(PAGE_TURN_MS, () => {
          ports.show(to);
          ports.setLeaf(null);
          setTurning(false);
        });
      } catch {
        // Not shown: a failed append leaves the view on its spread.
      } finally {
        if (!animating) setTurning(false);
      }
    },
  };
}
