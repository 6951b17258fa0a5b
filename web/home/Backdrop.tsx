import type { ReactNode } from 'react';

/** The layer under a dialog; a click on it (not on the dialog) closes the dialog. */
export function Backdrop({ onClose, children }: { onClose: () => void; children: ReactNode }) {
  return (
    <div
      className="modal-backdrop"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      {children}
    </div>
  );
}
