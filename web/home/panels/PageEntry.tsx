import type { ReactNode } from 'react';

export interface PageEntryProps {
  pageNumber: number;
  onGo: (pageNumber: number) => void;
  onClose: () => void;
  children?: ReactNode;
}

/** One list entry that turns to its page, then closes the panel. */
export function PageEntry({ pageNumber, onGo, onClose, children }: PageEntryProps) {
  return (
    <li>
      <button
        type="button"
        onClick={() => {
          onGo(pageNumber);
          onClose();
        }}
      >
        {children}
      </button>
    </li>
  );
}
