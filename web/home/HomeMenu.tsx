// The Menu in the shelf's top bar. It holds the entries built so far; the
// Menu's other entries join it here.

import { useEffect, useState } from 'react';

export function HomeMenu({ trashCount, onTrash }: { trashCount: number; onTrash: () => void }) {
  const [open, setOpen] = useState(false);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open]);

  const choose = (action: () => void) => () => {
    setOpen(false);
    action();
  };

  return (
    <>
      <button type="button" className="btn primary menu-btn" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        ☰ Menu
        {trashCount > 0 && <span className="menu-badge">{trashCount}</span>}
      </button>
      {open && (
        <>
          <div className="menu-veil" onClick={() => setOpen(false)} />
          <div className="home-menu" role="menu" aria-label="Menu">
            <div className="home-menu-group">Notebooks</div>
            <button type="button" role="menuitem" className="menu-item-btn" onClick={choose(onTrash)}>
              Trash{trashCount > 0 ? ` (${trashCount})` : ''}
            </button>
          </div>
        </>
      )}
    </>
  );
}
