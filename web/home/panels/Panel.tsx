// The frame every panel inside a notebook shares (and the Help and Print &
// Export panels too): a backdrop that closes it, the box with its heading
// and close button, and Escape. Escape closes only the topmost layer; a
// panel under another dialog leaves the key to that dialog.

import { useEffect, useRef, type ReactNode } from 'react';
import { isTopmostLayer, isUnhandledEscape } from '../../shell/escape-layers';

export interface PanelProps {
  title: string;
  onClose: () => void;
  children?: ReactNode;
  /** Classes added to the box's "panel" class. */
  className?: string;
  /** The box's accessible name when it differs from the title. */
  label?: string;
}

/** A panel over the screen; `onClose` may be called more than once. */
export function Panel({ title, onClose, children, className, label }: PanelProps) {
  const backdrop = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isUnhandledEscape(event) || !isTopmostLayer(backdrop.current)) return;
      event.preventDefault();
      close.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div ref={backdrop} className="modal-backdrop" role="presentation" onClick={() => close.current()}>
      <div
        className={className ? `panel ${className}` : 'panel'}
        role="dialog"
        aria-modal="true"
        aria-label={label ?? title}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="panel-head">
          <h2>{title}</h2>
          <button type="button" className="icon-btn" aria-label="Close" title="Close" onClick={() => close.current()}>
            ×
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
