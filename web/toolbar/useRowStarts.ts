// The toolbar wraps onto more rows in narrower windows. A group's divider is
// its left border, which separates it from the group before it; on a group
// that begins a row there is nothing before it, and the divider would hang
// at the start of the line. This marks such groups (data-row-start) so the
// stylesheet can leave their divider out, and keeps the mark true as the
// window, the groups or their number change.

import { useLayoutEffect, type RefObject } from 'react';

/** Marks the groups (direct children of class `tb-group`) that begin a row of the wrapped bar. */
export function useRowStarts(ref: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    const bar = ref.current;
    if (!bar) return;
    const groups = () =>
      [...bar.children].filter((el): el is HTMLElement => el instanceof HTMLElement && el.classList.contains('tb-group'));
    const mark = () => {
      let above = -Infinity;
      groups().forEach((g, i) => {
        // A group whose top is at or below the bottom of the one before it is on a new row.
        const starts = i > 0 && g.offsetTop >= above;
        if (starts) g.dataset.rowStart = '';
        else delete g.dataset.rowStart;
        above = g.offsetTop + g.offsetHeight;
      });
    };
    const sizes = new ResizeObserver(mark);
    const watch = () => {
      sizes.disconnect();
      sizes.observe(bar);
      for (const g of groups()) sizes.observe(g);
    };
    // Groups come and go (the table tools); each change re-marks through the observer.
    const added = new MutationObserver(watch);
    added.observe(bar, { childList: true });
    watch();
    return () => {
      sizes.disconnect();
      added.disconnect();
    };
  }, [ref]);
}
