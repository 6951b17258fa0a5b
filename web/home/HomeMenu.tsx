// The Menu in the shelf's top bar. Choosing an entry closes the menu first
// and then acts; only the "Reduce animations" box leaves it open. The home
// screen owns what each entry opens, so its dialogs outlive the menu.

import { useEffect, useState, type ReactNode } from 'react';
import { toggleFullscreen } from '../shell/fullscreen';
import { openExternalUrl } from '../shell/open-external';
import { versionLine } from '../shell/product';
import { useApp } from '../shell/useApp';
import { FeedbackLinks } from './FeedbackLinks';
import { PRIVACY_POLICY_URL, TERMS_OF_USE_URL } from './legal-links';

export const CHECK_UPDATES_EVENT = 'qv:check-updates';
const STORAGE_FULL_TIP = 'Google Drive storage is full';

export interface HomeMenuProps {
  trashCount: number;
  /** Drive's storage is full: both the button and the Drive entry show "!". */
  storageFull: boolean;
  /** "Save all notebooks to a folder…" can run: not busy and something to save. */
  canSaveAll: boolean;
  /** Called at every click on the Menu button, before it opens or closes. */
  onMenuButton: () => void;
  onTrash: () => void;
  onRestoreFiles: () => void;
  onSaveAll: () => void;
  onNotebooksFolder: () => void;
  onDriveBackup: () => void;
  onHelp: () => void;
}

function StorageFullBadge() {
  return (
    <span className="menu-badge" title={STORAGE_FULL_TIP}>
      !
    </span>
  );
}

function Entry({
  label,
  note,
  disabled,
  className = '',
  onClick,
}: {
  label: ReactNode;
  note?: string;
  disabled?: boolean;
  className?: string;
  onClick: () => void;
}) {
  const classes = ['menu-item-btn', note ? 'described' : '', className].filter(Boolean).join(' ');
  return (
    <button type="button" role="menuitem" className={classes} disabled={disabled} onClick={onClick}>
      {note ? (
        <>
          <span className="menu-item-label">{label}</span>
          <span className="menu-item-note">{note}</span>
        </>
      ) : (
        label
      )}
    </button>
  );
}

export function HomeMenu(props: HomeMenuProps) {
  const { trashCount, storageFull } = props;
  const { reduceMotion, setReduceMotion } = useApp();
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
      <button
        type="button"
        className="btn primary menu-btn"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => {
          props.onMenuButton();
          setOpen((o) => !o);
        }}
      >
        ☰ Menu
        {trashCount > 0 && <span className="menu-badge">{trashCount}</span>}
        {storageFull && <StorageFullBadge />}
      </button>
      {open && (
        <>
          <div className="menu-veil" onClick={() => setOpen(false)} />
          <div className="home-menu" role="menu" aria-label="Menu">
            <div className="home-menu-group">Backup &amp; restore</div>
            <Entry
              label="Restore from a backup folder…"
              note="Add notebooks from a folder you saved earlier"
              onClick={choose(props.onRestoreFiles)}
            />
            <Entry
              label="Save all notebooks to a folder…"
              note="One-time copy of all notebooks. It won’t update later."
              disabled={!props.canSaveAll}
              onClick={choose(props.onSaveAll)}
            />
            <Entry
              label="Notebooks folder…"
              note="Keeps a copy of every notebook in a folder you choose, updated automatically."
              onClick={choose(props.onNotebooksFolder)}
            />
            <Entry
              label={
                <>
                  Google Drive backup…
                  {storageFull && (
                    <>
                      {' '}
                      <StorageFullBadge />
                    </>
                  )}
                </>
              }
              note="Keep your notebooks safe online, and restore them on another computer"
              onClick={choose(props.onDriveBackup)}
            />
            <div className="home-menu-group">Preferences</div>
            <label className="check menu-check">
              <input type="checkbox" checked={reduceMotion} onChange={(e) => setReduceMotion(e.target.checked)} />
              Reduce animations
            </label>
            <Entry
              label="Full screen"
              note="Hides the title bar and taskbar. Press F11 to leave"
              onClick={choose(() => void toggleFullscreen().catch(() => {}))}
            />
            <div className="home-menu-group">Notebooks</div>
            <Entry label={`Trash${trashCount > 0 ? ` (${trashCount})` : ''}`} className="trash-entry" onClick={choose(props.onTrash)} />
            <div className="home-menu-group">Help</div>
            <Entry label="Help & tutorial" onClick={choose(props.onHelp)} />
            <Entry label="Check for updates…" onClick={choose(() => window.dispatchEvent(new Event(CHECK_UPDATES_EVENT)))} />
            <Entry label="Privacy policy" onClick={choose(() => void openExternalUrl(PRIVACY_POLICY_URL))} />
            <Entry label="Terms of use" onClick={choose(() => void openExternalUrl(TERMS_OF_USE_URL))} />
            <FeedbackLinks className="menu-item-btn" onDone={() => setOpen(false)} />
            <div className="menu-version" title="The version of this app">
              {versionLine()}
            </div>
          </div>
        </>
      )}
    </>
  );
}
