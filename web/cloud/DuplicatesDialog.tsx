// "Find duplicates": notebooks with the same pages on this computer and
// among the Drive files; the extra copies go to the app's Trash or to
// Drive's Trash once the user confirms. The copy to keep is never ticked.
import { useCallback, useEffect, useState } from 'react';
import { trashNotebook } from '../data/store';
import { errorText } from '../shell/errorText';
import { driveConnected, findDriveDuplicates, trashDriveFiles, type DriveDuplicateGroup } from './drive-backup';
import { plural } from './drive-summary';
import { findLocalDuplicates, type LocalDuplicateGroup } from './local-duplicates';
import { progressText } from './progress-text';
import { SubDialog } from './SubDialog';

/** Every copy but the first of each group. */
function extras<T>(groups: { copies: T[] }[], key: (c: T) => string): Set<string> {
  return new Set(groups.flatMap((g) => g.copies.slice(1).map(key)));
}

/** Copies used by this computer first, then newest first. */
function driveKeepOrder(groups: DriveDuplicateGroup[]): DriveDuplicateGroup[] {
  return groups.map((g) => ({
    copies: [...g.copies].sort((a, b) => Number(b.onThisComputer) - Number(a.onThisComputer) || b.stamp - a.stamp),
  }));
}

export function DuplicatesDialog({ onClose }: { onClose: () => void }) {
  const [local, setLocal] = useState<LocalDuplicateGroup[] | null>(null);
  const [localTicks, setLocalTicks] = useState<Set<string>>(() => new Set());
  const [remote, setRemote] = useState<DriveDuplicateGroup[] | null>(null);
  const [remoteTicks, setRemoteTicks] = useState<Set<string>>(() => new Set());
  const [confirm, setConfirm] = useState<'none' | 'local' | 'drive'>('none');
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState('');
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const [connected] = useState(driveConnected);

  const loadLocal = useCallback(async () => {
    try {
      const groups = await findLocalDuplicates();
      setLocal(groups);
      setLocalTicks(extras(groups, (c) => c.id));
    } catch (err) {
      setError(errorText(err, 'Could not look at your notebooks.'));
    }
  }, []);
  useEffect(() => void loadLocal(), [loadLocal]);

  const toggle = (set: (f: (s: Set<string>) => Set<string>) => void, id: string) =>
    set((old) => {
      const next = new Set(old);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const moveLocal = async () => {
    setBusy(true);
    setError('');
    try {
      const ids = [...localTicks];
      for (const id of ids) await trashNotebook(id);
      setStatus(`Moved ${plural(ids.length, 'notebook', 'notebooks')} to the Trash. You can restore them from Menu → Trash.`);
      setConfirm('none');
      await loadLocal();
    } catch (err) {
      setError(errorText(err, 'Could not move them to the Trash.'));
    } finally {
      setBusy(false);
    }
  };

  const checkDrive = async () => {
    setBusy(true);
    setError('');
    setStatus('');
    try {
      const groups = driveKeepOrder(await findDriveDuplicates((d, t) => setProgress(progressText(d, t))));
      setRemote(groups);
      setRemoteTicks(extras(groups, (c) => c.fileId));
    } catch (err) {
      setError(errorText(err, 'Could not read your Drive folder.'));
    } finally {
      setBusy(false);
      setProgress('');
    }
  };

  const moveRemote = async () => {
    setBusy(true);
    setError('');
    try {
      const count = await trashDriveFiles([...remoteTicks]);
      setStatus(`Moved ${plural(count, 'copy', 'copies')} to Google Drive's Trash. Google keeps them there for about 30 days.`);
      setConfirm('none');
      setRemote(null);
      setRemoteTicks(new Set());
    } catch (err) {
      setError(errorText(err, 'Could not move them to the Drive Trash.'));
    } finally {
      setBusy(false);
    }
  };

  const nLocal = localTicks.size;
  const nRemote = remoteTicks.size;
  return (
    <SubDialog title="Find duplicates" busy={busy} onClose={onClose}>
      <p className="dim">
        Notebooks that say exactly the same thing, even if their names differ ("Diary" and "Diary (1)"). The copy to keep is not ticked.
        Nothing is removed until you confirm.
      </p>
      <h3>On this computer</h3>
      {local === null && !error && <p className="dim">Looking…</p>}
      {local?.length === 0 && <p className="dim">No duplicates here.</p>}
      {local && local.length > 0 && (
        <ul className="drive-list" aria-label="Duplicate notebooks on this computer">
          {local.map((g) => (
            <li key={g.copies[0].id}>
              {g.copies.map((c, i) => (
                <label className="check" key={c.id}>
                  {i === 0 ? (
                    <span className="dim">Keep</span>
                  ) : (
                    <input
                      type="checkbox"
                      aria-label={`Remove ${c.title}`}
                      disabled={busy}
                      checked={localTicks.has(c.id)}
                      onChange={() => toggle(setLocalTicks, c.id)}
                    />
                  )}
                  <span>
                    {c.title} <span className="dim">· {plural(c.pages, 'page', 'pages')}</span>
                  </span>
                </label>
              ))}
            </li>
          ))}
        </ul>
      )}
      {local && local.length > 0 && confirm !== 'local' && (
        <button type="button" className="btn" disabled={busy || nLocal === 0} onClick={() => setConfirm('local')}>
          Move {nLocal} ticked to the Trash…
        </button>
      )}
      {confirm === 'local' && (
        <div className="drive-confirm">
          <p>Move {plural(nLocal, 'ticked notebook', 'ticked notebooks')} to the Trash? You can restore them from the Trash.</p>
          <div className="modal-actions">
            <button type="button" className="btn" disabled={busy} onClick={() => setConfirm('none')}>
              Cancel
            </button>
            <button type="button" className="btn danger-btn" disabled={busy} onClick={() => void moveLocal()}>
              Yes, move to the Trash
            </button>
          </div>
        </div>
      )}
      {connected && (
        <>
          <h3>In Google Drive</h3>
          {remote === null && (
            <>
              <button type="button" className="btn" disabled={busy} onClick={() => void checkDrive()}>
                {busy ? `Checking… ${progress}`.trim() : 'Check my Drive folder'}
              </button>
              <p className="dim">This reads every notebook file in your Drive folder, so it can take a while.</p>
            </>
          )}
          {remote?.length === 0 && <p className="dim">No duplicates in Drive.</p>}
          {remote && remote.length > 0 && (
            <ul className="drive-list" aria-label="Duplicate notebooks in Google Drive">
              {remote.map((g) => (
                <li key={g.copies[0].fileId}>
                  {g.copies.map((c, i) => (
                    <label className="check" key={c.fileId}>
                      {i === 0 ? (
                        <span className="dim">Keep</span>
                      ) : (
                        <input
                          type="checkbox"
                          aria-label={`Remove Drive copy of ${c.title}`}
                          disabled={busy}
                          checked={remoteTicks.has(c.fileId)}
                          onChange={() => toggle(setRemoteTicks, c.fileId)}
                        />
                      )}
                      <span>
                        {c.title}{' '}
                        <span className="dim">
                          · saved {c.stamp !== 0 ? new Date(c.stamp).toLocaleDateString() : ''}
                          {c.onThisComputer ? ' · used by this computer' : ''}
                        </span>
                      </span>
                    </label>
                  ))}
                </li>
              ))}
            </ul>
          )}
          {remote && remote.length > 0 && confirm !== 'drive' && (
            <button type="button" className="btn" disabled={busy || nRemote === 0} onClick={() => setConfirm('drive')}>
              Move {nRemote} ticked to the Drive Trash…
            </button>
          )}
          {confirm === 'drive' && (
            <div className="drive-confirm">
              <p>
                Move {plural(nRemote, 'ticked copy', 'ticked copies')} to Google Drive's Trash? Google keeps them there for about 30 days,
                and you can restore them from Drive's Trash. The notebooks marked Keep stay in Drive.
              </p>
              <div className="modal-actions">
                <button type="button" className="btn" disabled={busy} onClick={() => setConfirm('none')}>
                  Cancel
                </button>
                <button type="button" className="btn danger-btn" disabled={busy} onClick={() => void moveRemote()}>
                  Yes, move to the Drive Trash
                </button>
              </div>
            </div>
          )}
        </>
      )}
      {status && (
        <p className="dim" role="status">
          {status}
        </p>
      )}
      {error && <p className="error-text">{error}</p>}
      <div className="modal-actions">
        <button type="button" className="btn" disabled={busy} onClick={onClose}>
          Close
        </button>
      </div>
    </SubDialog>
  );
}
