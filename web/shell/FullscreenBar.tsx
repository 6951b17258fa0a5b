// F11 toggles full screen everywhere. Outside macOS a bar at the top edge
// offers the way out while in full screen; it slides in when the pointer
// reaches the edge and hides 500 ms after the pointer leaves.

import { useEffect, useRef, useState } from 'react';
import { setFullscreen, toggleFullscreen } from './fullscreen';
import { useFullscreen } from './useFullscreen';
import { PRODUCT_TITLE } from './product';

const HIDE_DELAY_MS = 500;

function ignore(): void {}

function isMac(): boolean {
  return typeof navigator !== 'undefined' && /mac/i.test(navigator.userAgent);
}

/** The F11 key and the bar to leave full screen; mounted once by the app. */
export function FullscreenBar() {
  const on = useFullscreen();
  const [shown, setShown] = useState(false);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancelHide = () => {
    if (hideTimer.current !== null) {
      clearTimeout(hideTimer.current);
      hideTimer.current = null;
    }
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'F11') return;
      e.preventDefault();
      toggleFullscreen().catch(ignore);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => {
    if (!on) {
      cancelHide();
      setShown(false);
    }
  }, [on]);

  useEffect(() => cancelHide, []);

  if (!on || isMac()) return null;

  const reveal = () => {
    cancelHide();
    setShown(true);
  };
  const hideSoon = () => {
    cancelHide();
    hideTimer.current = setTimeout(() => {
      hideTimer.current = null;
      setShown(false);
    }, HIDE_DELAY_MS);
  };

  return (
    <>
      <div className="fs-hot" onMouseEnter={reveal} onMouseLeave={hideSoon} />
      <div
        className={shown ? 'fs-bar show' : 'fs-bar'}
        role="toolbar"
        aria-label="Full screen"
        onMouseEnter={reveal}
        onMouseLeave={hideSoon}
      >
        <span>{PRODUCT_TITLE}</span>
        <button type="button" className="btn" onClick={() => setFullscreen(false).catch(ignore)}>
          Exit full screen (F11)
        </button>
      </div>
    </>
  );
}
