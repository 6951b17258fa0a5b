// The frame of a dialog opened from the Drive dialog: its backdrop closes
// it unless it is busy, and a click on it never reaches the Drive dialog's.
import type { MouseEvent, ReactNode } from 'react';

const keepInside = (e: MouseEvent) => e.stopPropagation();

export function SubDialog({ title, busy, onClose, children }: { title: string; busy: boolean; onClose: () => void; children: ReactNode }) {
  return (
    <div
      className="modal-backdrop"
      role="presentation"
      onClick={(e) => {
        e.stopPropagation();
        if (!busy) onClose();
      }}
    >
      <div className="modal drive-dialog" role="dialog" aria-label={title} onClick={keepInside}>
        <h2>{title}</h2>
        {children}
      </div>
    </div>
  );
}
