// The shelf's three dialogs. Each runs its action and closes only when the
// action succeeded; a failed store write leaves it as it was.

import { useState } from 'react';
import { NOTEBOOK_THEMES } from '../data/records';
import { Backdrop } from './Backdrop';

export interface NewNotebookDialogProps {
  name: string;
  onName: (name: string) => void;
  theme: string;
  onTheme: (theme: string) => void;
  suggested: string;
  /** The notebook is being made: Create waits and takes no second press. */
  busy?: boolean;
  onCreate: () => void;
  onClose: () => void;
}

export function NewNotebookDialog({ name, onName, theme, onTheme, suggested, busy = false, onCreate, onClose }: NewNotebookDialogProps) {
  return (
    <Backdrop onClose={onClose}>
      <div className="modal" role="dialog" aria-modal="true" aria-label="New notebook">
        <h2>New notebook</h2>
        <label>
          Name
          <input
            type="text"
            autoFocus
            maxLength={100}
            placeholder={suggested}
            value={name}
            onChange={(e) => onName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                onCreate();
              }
            }}
          />
        </label>
        <div className="theme-picker">
          {NOTEBOOK_THEMES.map((t) => (
            <button
              key={t.id}
              type="button"
              className={t.id === theme ? 'theme-option selected' : 'theme-option'}
              data-theme={t.id}
              onClick={() => onTheme(t.id)}
            >
              <span className="swatch" />
              {t.emoji} {t.label}
            </button>
          ))}
        </div>
        <div className="modal-actions">
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn primary" disabled={busy} aria-busy={busy} onClick={onCreate}>
            Create
          </button>
        </div>
      </div>
    </Backdrop>
  );
}

export function RenameDialog({ initial, onRename, onClose }: { initial: string; onRename: (name: string) => void; onClose: () => void }) {
  const [name, setName] = useState(initial);
  return (
    <Backdrop onClose={onClose}>
      <div className="modal" role="dialog" aria-modal="true" aria-label="Rename notebook">
        <h2>Rename notebook</h2>
        <input
          type="text"
          className="rename-input"
          aria-label="Notebook name"
          autoFocus
          maxLength={100}
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              onRename(name);
            }
          }}
        />
        <div className="modal-actions">
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn primary" onClick={() => onRename(name)}>
            Rename
          </button>
        </div>
      </div>
    </Backdrop>
  );
}

/** A question whose answer moves notebooks to the Trash; "Cancel" has the focus. */
export function TrashQuestion({
  label,
  heading,
  text,
  onTrash,
  onClose,
}: {
  label: string;
  heading: string;
  text: string;
  onTrash: () => void;
  onClose: () => void;
}) {
  return (
    <Backdrop onClose={onClose}>
      <div className="modal" role="alertdialog" aria-modal="true" aria-label={label}>
        <h2>{heading}</h2>
        <p className="dim">{text}</p>
        <div className="modal-actions">
          <button type="button" className="btn" autoFocus onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn danger-btn" onClick={onTrash}>
            Move to Trash
          </button>
        </div>
      </div>
    </Backdrop>
  );
}

export function MoveToTrashDialog({ name, onTrash, onClose }: { name: string; onTrash: () => void; onClose: () => void }) {
  return (
    <TrashQuestion
      label="Delete notebook"
      heading={`Move “${name}” to Trash?`}
      text="It leaves your shelf but is not erased. You can restore it from Trash at any time, until you delete it forever."
      onTrash={onTrash}
      onClose={onClose}
    />
  );
}
