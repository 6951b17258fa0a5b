import { useLiveQuery } from 'dexie-react-hooks';
import type { Notebook } from '../data/records';
import { countPages } from '../data/store';
import { Backdrop } from './Backdrop';
import { trashRowLine } from './shelf-rules';

/** The Trash's pending question: none, one notebook's id, or "all". */
export type TrashConfirm = string | null;

/** Page counts of the notebooks in the Trash, one notebook after the other through the notebookId index. */
function useTrashPageCounts(trash: readonly Notebook[]): Record<string, number> | undefined {
  const key = trash.map((n) => n.id).join(',');
  return useLiveQuery(async () => {
    const counts: Record<string, number> = {};
    for (const id of key === '' ? [] : key.split(',')) counts[id] = await countPages(id);
    return counts;
  }, [key]);
}

/** A standing question: its dim text, "Cancel" and the danger button that answers it. */
function Question({ text, answer, onCancel, onAnswer }: { text: string; answer: string; onCancel: () => void; onAnswer: () => void }) {
  return (
    <>
      <span className="dim">{text}</span>
      <button type="button" className="btn" onClick={onCancel}>
        Cancel
      </button>
      <button type="button" className="btn danger-btn" onClick={onAnswer}>
        {answer}
      </button>
    </>
  );
}

export interface TrashViewProps {
  trash: readonly Notebook[];
  confirm: TrashConfirm;
  onConfirm: (confirm: TrashConfirm) => void;
  onRestore: (id: string) => void;
  onDeleteConfirmed: () => void;
  onClose: () => void;
}

export function TrashView({ trash, confirm, onConfirm, onRestore, onDeleteConfirmed, onClose }: TrashViewProps) {
  const counts = useTrashPageCounts(trash);
  return (
    <Backdrop onClose={onClose}>
      <div className="panel" role="dialog" aria-modal="true" aria-label="Trash">
        <div className="panel-head">
          <h2>Trash</h2>
          <button type="button" className="icon-btn" aria-label="Close" title="Close" onClick={onClose}>
            ×
          </button>
        </div>
        {trash.length === 0 ? (
          <p className="dim">Trash is empty. Deleted notebooks wait here until you restore them or delete them forever.</p>
        ) : (
          <>
            <p className="dim">
              Deleted notebooks are kept here with all their pages and images. Restore one to put it back on your shelf.
            </p>
            <ul className="trash-list">
              {trash.map((n) => (
                <li key={n.id} className="trash-row" data-theme={n.theme}>
                  <div className="trash-info">
                    <strong className="trash-title">{n.title}</strong>
                    <span className="dim">{trashRowLine(n.owner ?? '', counts?.[n.id], n.deletedAt ?? 0)}</span>
                  </div>
                  <div className="trash-actions">
                    {confirm === n.id ? (
                      <Question
                        text="Delete forever?"
                        answer="Delete forever"
                        onCancel={() => onConfirm(null)}
                        onAnswer={onDeleteConfirmed}
                      />
                    ) : (
                      <>
                        <button type="button" className="btn primary" onClick={() => onRestore(n.id)}>
                          Restore
                        </button>
                        <button type="button" className="btn" onClick={() => onConfirm(n.id)}>
                          Delete forever
                        </button>
                      </>
                    )}
                  </div>
                </li>
              ))}
            </ul>
            <div className="modal-actions">
              {confirm === 'all' ? (
                <Question
                  text="Permanently delete everything in Trash?"
                  answer="Empty Trash"
                  onCancel={() => onConfirm(null)}
                  onAnswer={onDeleteConfirmed}
                />
              ) : (
                <button type="button" className="btn" onClick={() => onConfirm('all')}>
                  Empty Trash…
                </button>
              )}
            </div>
          </>
        )}
      </div>
    </Backdrop>
  );
}
