import { useEffect, useState } from 'react';
import { FULLSCREEN_EVENT, isFullscreen } from './fullscreen';

/** Whether the window is in full screen, read again on resize and full-screen changes. */
export function useFullscreen(): boolean {
  const [on, setOn] = useState(false);
  useEffect(() => {
    let alive = true;
    const read = () => {
      isFullscreen().then(
        (value) => {
          if (alive) setOn(value);
        },
        () => {
          // Keep the last value.
        },
      );
    };
    read();
    window.addEventListener('resize', read);
    window.addEventListener(FULLSCREEN_EVENT, read);
    document.addEventListener('fullscreenchange', read);
    return () => {
      alive = false;
      window.removeEventListener('resize', read);
      window.removeEventListener(FULLSCREEN_EVENT, read);
      document.removeEventListener('fullscreenchange', read);
    };
  }, []);
  return on;
}
