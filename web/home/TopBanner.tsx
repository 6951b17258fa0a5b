import { useEffect, useRef } from 'react';
import { bannerLifetime, type BannerMessage } from './banner';

/** The banner at the top of the window; closes itself after 5 s (a note) or 9 s (an error). */
export function TopBanner({ message, onClose }: { message: BannerMessage | null; onClose: () => void }) {
  const close = useRef(onClose);
  close.current = onClose;
  const id = message?.id;
  const kind = message?.kind;
  useEffect(() => {
    if (id === undefined || kind === undefined) return;
    const timer = setTimeout(() => close.current(), bannerLifetime(kind));
    return () => clearTimeout(timer);
  }, [id, kind]);

  if (!message) return null;
  return (
    <div className={`top-banner ${message.kind}`} role={message.kind === 'error' ? 'alert' : 'status'}>
      <span>{message.text}</span>
      <button type="button" className="banner-x" aria-label="Dismiss message" title="Dismiss" onClick={onClose}>
        ×
      </button>
    </div>
  );
}
