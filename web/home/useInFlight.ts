// One action at a time: a second Enter or click while the first run still
// writes is ignored, so a dialog's action never runs twice. The flag is a
// ref, not state, because two key presses can arrive before React draws
// the busy button.

import { useCallback, useRef, useState } from 'react';

/** `busy` while a run is in flight; `run` starts fn unless one is. */
export function useInFlight(): { busy: boolean; run: (fn: () => Promise<void>) => Promise<void> } {
  const flying = useRef(false);
  const [busy, setBusy] = useState(false);
  const run = useCallback(async (fn: () => Promise<void>) => {
    if (flying.current) return;
    flying.current = true;
    setBusy(true);
    try {
      await fn();
    } finally {
      flying.current = false;
      setBusy(false);
    }
  }, []);
  return { busy, run };
}
