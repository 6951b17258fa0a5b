// Select mode's bar and dialogs: merge, print or export, and move to Trash
// the picked notebooks. They render and report; the home screen runs the
// work and owns the pick list.

import type { Notebook, Page } from '../data/records';
import { StaticPage } from '../view/StaticPage';
import { Backdrop } from './Backdrop';
import { TrashQuestion } from './HomeDialogs';
import { bulkTrashHeading, mergeOrderText, printHeading, printOrderText, sheetSide } from './select-rules';

export interface PrintEntry {
  nb: Notebook;
  pages: Page[];
}

export interface SelectBarProps {
  count: number;
  busy: boolean;
  canSelectAll: boolean;
  onSelectAll: () => void;
  onDeselectAll: () => void;
  onMerge: () => void;
  onPrint: () => void;
  onBackUp: () => void;
  onDelete: () => void;
}

export function SelectBar({ count, busy, canSelectAll, onSelectAll, onDeselectAll, onMerge, onPrint, onBackUp, onDelete }: SelectBarProps) {
  const none = busy || count === 0;
  return (
    <div className="select-bar" role="toolbar" aria-label="Selected notebooks">
      <span className="dim">{count} selected</span>
      <button type="button" className="btn" disabled={!canSelectAll} onClick={onSelectAll}>
        Select all
      </button>
      <button type="button" className="btn" disabled={count === 0} onClick={onDeselectAll}>
        Deselect all
      </button>
      <button type="button" className="btn" disabled={busy || count < 2} onClick={onMerge}>
        Merge…
      </button>
      <button type="button" className="btn" disabled={none} onClick={onPrint}>
        Print…
      </button>
      <button type="button" className="btn" disabled={none} onClick={onBackUp}>
        Back up
      </button>
      <button type="button" className="btn danger-btn" disabled={none} onClick={onDelete}>
        Delete
      </button>
    </div>
  );
}

export interface MergeDialogProps {
  picked: readonly Notebook[];
  count: number;
  name: string;
  onName: (name: string) => void;
  suggested: string;
  trashOriginals: boolean;
  onTrashOriginals: (on: boolean) => void;
  /** The merge is running: Merge waits and takes no second press. */
  busy?: boolean;
  onMerge: () => void;
  onClose: () => void;
}

export function MergeDialog(props: MergeDialogProps) {
  const { name, trashOriginals } = props;
  return (
    <Backdrop onClose={props.onClose}>
      <div className="modal" role="dialog" aria-modal="true" aria-label="Merge notebooks">
        <h2>Merge {props.count} notebooks</h2>
        <p className="dim">{mergeOrderText(props.picked)}</p>
        <label>
          Name of the merged notebook
          <input
            type="text"
            autoFocus
            maxLength={100}
            placeholder={props.suggested}
            value={name}
            onChange={(e) => props.onName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                props.onMerge();
              }
            }}
          />
        </label>
        <label className="check merge-trash">
          <input type="checkbox" checked={trashOriginals} onChange={(e) => props.onTrashOriginals(e.target.checked)} />
          Move the originals to Trash after merging
        </label>
        <p className="dim">
          {trashOriginals ? 'The originals go to Trash, where you can restore them.' : 'The originals stay on your shelf.'}
        </p>
        <div className="modal-actions">
          <button type="button" className="btn" onClick={props.onClose}>
            Cancel
          </button>
          <button type="button" className="btn primary" disabled={props.busy} aria-busy={props.busy} onClick={props.onMerge}>
            Merge
          </button>
        </div>
      </div>
    </Backdrop>
  );
}

export interface PrintNotebooksDialogProps {
  entries: readonly PrintEntry[];
  busy: boolean;
  onPdf: () => void;
  onPrint: () => void;
  onClose: () => void;
}

export function PrintNotebooksDialog({ entries, busy, onPdf, onPrint, onClose }: PrintNotebooksDialogProps) {
  return (
    <Backdrop onClose={onClose}>
      <div className="modal" role="dialog" aria-modal="true" aria-label="Print notebooks">
        <h2>{printHeading(entries.length)}</h2>
        <p className="dim">{printOrderText(entries.map((e) => ({ title: e.nb.title, pageCount: e.pages.length })))}</p>
        <div className="modal-actions">
          <button type="button" className="btn" onClick={onClose}>
            Close
          </button>
          <button type="button" className="btn" disabled={busy} onClick={onPdf}>
            Export as PDF
          </button>
          <button type="button" className="btn primary" disabled={busy} onClick={onPrint}>
            Print…
          </button>
        </div>
      </div>
    </Backdrop>
  );
}

/** The sheets of every entry, notebook after notebook, each in its own theme. */
export function PrintRoot({ entries, rootRef }: { entries: readonly PrintEntry[]; rootRef: (el: HTMLDivElement | null) => void }) {
  return (
    <div className="print-root" aria-hidden="true" ref={rootRef}>
      {entries.map((e) => (
        <div key={e.nb.id} data-theme={e.nb.theme} style={{ display: 'contents' }}>
          {e.pages.map((p) => (
            <div key={p.id} className="print-sheet">
              <StaticPage page={p} side={sheetSide(p.pageNumber)} notebook={e.nb} />
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}

export function BulkTrashDialog({ count, onTrash, onClose }: { count: number; onTrash: () => void; onClose: () => void }) {
  return (
    <TrashQuestion
      label="Delete notebooks"
      heading={bulkTrashHeading(count)}
      text="They leave your shelf but are not erased. You can restore them from Trash."
      onTrash={onTrash}
      onClose={onClose}
    />
  );
}
