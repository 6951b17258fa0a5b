// "Bring back from Drive": the notebooks in the Drive folder that are not
// on this computer, brought back chosen or all at once.
import { useEffect, useState } from 'react';
import { errorText } from '../shell/errorText';
import { listDriveOnlyBackups, restoreDriveBackups, type DriveOnlyBackup } from './drive-backup';
import { restoredText } from './drive-summary';
import { progressText } from './progress-text';
import { SubDialog } from './SubDialog';

export function DriveRecoverDialog({ onClose, onDone }: { onClose: () => void; onDone: (text: string) => void }) {
  const [list, setList] = useState<DriveOnlyBackup[] | null>(null);
  const [ticked, setTicked] = useState<Set<string>>(() => new Set());
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState('');
  const [error, setError] = useState('');

  useEffect(() => {
    let open = true;
    listDriveOnlyBackups().then(
      (found) => open && setList(found),
      (err) => open && setError(errorText(err, 'Could not read your Drive folder.')),
    );
    return () => {
      open = false;
    };
  }, []);

  const toggle = (fileId: string) =>
    setTicked((old) => {
      const next = new Set(old);
      if (!next.delete(fileId)) next.add(fileId);
      return next;
    });

  const bringBack = async (entries: DriveOnlyBackup[]) => {
    if (entries.length === 0) return;
    setBusy(true);
    setError('');
    try {
      const { added, skipped } = await restoreDriveBackups(entries, (d, t) => setProgress(progressText(d, t)));
      onDone(restoredText(added, skipped));
      onClose();
    } catch (err) {
      setError(errorText(err, 'Could not bring the notebooks back.'));
    } finally {
      setBusy(false);
      setProgress('');
    }
  };

  const chosen = (list ?? []).filter((e) => ticked.has(e.fileId));
  return (
    <SubDialog title="Bring back from Drive" busy={busy} onClose={onClose}>
      <p className="dim">
        These notebooks are in your Drive folder but not on this computer, for example ones you deleted here. Nothing in Drive is changed.
      </p>
      {list === null && !error && <p className="dim">Looking in your Drive folder…</p>}
      {list?.length === 0 && <p className="dim">Everything in your Drive folder is already on this computer.</p>}
      {list && list.length > 0 && (
        <ul className="drive-list" aria-label="Notebooks in Drive but not on this computer">
          {list.map((e) => (
            <li key={e.fileId}>
              <label className="check">
                <input type="checkbox" disabled={busy} checked={ticked.has(e.fileId)} onChange={() => toggle(e.fileId)} />
                <span>
                  {e.title}
                  {e.stamp !== 0 && <span className="dim"> · saved {new Date(e.stamp).toLocaleDateString()}</span>}
                </span>
              </label>
            </li>
          ))}
        </ul>
      )}
      {error && <p className="error-text">{error}</p>}
      <div className="modal-actions">
        <button type="button" className="btn" disabled={busy} onClick={onClose}>
          Close
        </button>
        {list && list.length > 0 && (
          <>
            <button type="button" className="btn" disabled={busy || chosen.length === 0} onClick={() => void bringBack(chosen)}>
              {busy ? `Working… ${progress}` : `Bring back selected (${chosen.length})`}
            </button>
            <button type="button" className="btn primary" disabled={busy} onClick={() => void bringBack(list)}>
              Bring back everything ({list.length})
            </button>
          </>
        )}
      </div>
    </SubDialog>
  );
}
