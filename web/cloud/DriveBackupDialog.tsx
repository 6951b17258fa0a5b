// The "Google Drive backup" dialog: connect and disconnect, sync now, the
// last sync and what waits for a decision, the full-Drive report, and what a
// delete forever does to the Drive copy. It reads its state when it opens
// and after its own actions; a sync under way goes on if it is closed.
import { useState, type MouseEvent } from 'react';
import { errorText } from '../shell/errorText';
import {
  connectDrive,
  disconnectDrive,
  driveBackup,
  driveConfigured,
  driveConnected,
  driveDecisionCount,
  driveDeleteRemoteEnabled,
  driveStorageFull,
  readDriveState,
  setDriveDeleteRemote,
  syncDrive,
} from './drive-backup';
import { DriveCopiesLeftOutError, DriveStorageFullError, STORAGE_FULL } from './drive-errors';
import { syncSummaryText } from './drive-summary';
import { DriveRecoverDialog } from './DriveRecoverDialog';
import { DuplicatesDialog } from './DuplicatesDialog';
import { progressText } from './progress-text';
import './DriveDialogs.css';

const keepInside = (e: MouseEvent) => e.stopPropagation();

function decisionText(n: number): string {
  return n === 1
    ? '1 notebook in Drive has the same name as one on this computer and needs your decision.'
    : `${n} notebooks in Drive have the same name as ones on this computer and need your decision.`;
}

/** The Drive dialog; `onClose` on "Close" and on a click of its backdrop. */
export function DriveBackupDialog({ onClose }: { onClose: () => void }) {
  const [desktop] = useState(() => driveBackup().isDesktop());
  const [configured] = useState(driveConfigured);
  const [connected, setConnected] = useState(driveConnected);
  const [decisions, setDecisions] = useState(driveDecisionCount);
  const [state, setState] = useState(readDriveState);
  const [storageFull, setStorageFull] = useState(driveStorageFull);
  const [deleteRemote, setDeleteRemote] = useState(driveDeleteRemoteEnabled);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState('');
  const [summary, setSummary] = useState('');
  const [error, setError] = useState('');
  const [confirming, setConfirming] = useState(false);
  const [sub, setSub] = useState<'none' | 'recover' | 'duplicates'>('none');

  const run = async (connectFirst: boolean) => {
    setBusy(true);
    setError('');
    setSummary('');
    try {
      if (connectFirst) {
        await connectDrive();
        setConnected(true);
      }
      const counters = await syncDrive({
        interactive: true,
        onProgress: (done, total) => setProgress(total === 0 ? '' : progressText(done, total)),
      });
      setState(readDriveState());
      setStorageFull(false);
      setDecisions(driveDecisionCount());
      setSummary(syncSummaryText(counters));
    } catch (err) {
      if (err instanceof DriveStorageFullError) setStorageFull(true);
      else setError(errorText(err, 'Something went wrong'));
      if (err instanceof DriveCopiesLeftOutError) {
        // The pass ran to its end, all but the copies it names.
        setState(readDriveState());
        setStorageFull(false);
        setDecisions(driveDecisionCount());
      }
    } finally {
      setBusy(false);
      setProgress('');
    }
  };

  const disconnect = () => {
    void disconnectDrive();
    setConnected(false);
    setDecisions(0);
    setSummary('Disconnected. Copies already in Drive are kept.');
  };

  const keepInDrive = () => {
    setDeleteRemote(false);
    setConfirming(false);
    setDriveDeleteRemote(false);
  };

  const confirmDeleteRemote = () => {
    setDriveDeleteRemote(true);
    setDeleteRemote(true);
    setConfirming(false);
  };

  const ready = desktop && configured;
  const primary = busy
    ? progress
      ? `Working… ${progress}`
      : 'Working…'
    : !connected
      ? 'Connect Google Drive'
      : storageFull
        ? 'Retry Sync'
        : 'Sync now';

  return (
    <div className="modal-backdrop" role="presentation" onClick={onClose}>
      <div className="modal drive-dialog drive-main" role="dialog" aria-label="Google Drive" onClick={keepInside}>
        <h2>Google Drive backup</h2>
        {storageFull && (
          <div className="drive-full" role="alert">
            <p className="error-text">
              <strong>Google Drive storage is full</strong>
            </p>
            <p className="error-text">{STORAGE_FULL}</p>
            <p className="dim">Your notebooks are safe on this computer and have not been changed.</p>
          </div>
        )}
        {!desktop ? (
          <p className="dim">Google Drive backup is available in the desktop app.</p>
        ) : !configured ? (
          <p className="dim">
            Google Drive is not set up in this build yet. It needs a Google Cloud sign-in key (see the setup notes), which has not been
            added.
          </p>
        ) : connected ? (
          <>
            <p className="dim">
              Connected. Your notebooks are backed up to a private folder in your Google Drive about every 10 minutes while the app is open.
              On a new computer, connect the same Google account to bring them back — notebooks already on that computer are never changed.
            </p>
            {state.lastSync !== undefined && <p className="dim">Last synced {new Date(state.lastSync).toLocaleString()}.</p>}
            {decisions > 0 && (
              <p className="dim" role="status">
                <strong>{decisionText(decisions)}</strong>{' '}
                <button type="button" className="link-btn" disabled={busy} onClick={() => void run(false)}>
                  Review now
                </button>
              </p>
            )}
          </>
        ) : (
          <>
            <p className="dim">
              Connect your Google account to keep a copy of your notebooks in your own Drive. The app can only see the folder it creates,
              nothing else in your Drive.
            </p>
            {navigator.userAgent.includes('Mac') && (
              <p className="dim">
                On a Mac, macOS will ask for your login keychain password the first time — choose <strong>Always Allow</strong> so it does
                not ask again each time you open the app.
              </p>
            )}
          </>
        )}
        {ready && (
          <fieldset className="drive-delete">
            <legend>When I delete a notebook forever</legend>
            <label className="check">
              <input type="radio" name="drive-del" checked={!deleteRemote && !confirming} onChange={keepInDrive} /> Keep its backup in Drive
              (safest)
            </label>
            <label className="check">
              <input
                type="radio"
                name="drive-del"
                checked={deleteRemote || confirming}
                onChange={() => {
                  if (!deleteRemote) setConfirming(true);
                }}
              />{' '}
              Also delete it from Drive
            </label>
            {confirming && (
              <div className="drive-confirm">
                <p>
                  From now on, when you empty the Trash or use “Delete forever”, the notebook’s copy in Drive goes to your Google Drive
                  Trash too (Google keeps it there for about 30 days). Moving a notebook to Trash never touches Drive.
                </p>
                <div className="modal-actions">
                  <button type="button" className="btn" onClick={() => setConfirming(false)}>
                    Cancel
                  </button>
                  <button type="button" className="btn danger-btn" onClick={confirmDeleteRemote}>
                    Yes, also delete from Drive
                  </button>
                </div>
              </div>
            )}
          </fieldset>
        )}
        {summary && <p className="dim">{summary}</p>}
        {error && <p className="error-text">{error}</p>}
        <div className="modal-actions">
          <button type="button" className="btn" onClick={onClose}>
            Close
          </button>
          {ready && connected && (
            <>
              <button type="button" className="btn" disabled={busy} onClick={() => setSub('recover')}>
                Bring back from Drive…
              </button>
              <button type="button" className="btn" disabled={busy} onClick={() => setSub('duplicates')}>
                Find duplicates…
              </button>
              <button type="button" className="btn" disabled={busy} onClick={disconnect}>
                Disconnect
              </button>
            </>
          )}
          {ready && (
            <button type="button" className="btn primary" disabled={busy} onClick={() => void run(!connected)}>
              {primary}
            </button>
          )}
        </div>
      </div>
      {sub === 'recover' && (
        <DriveRecoverDialog
          onClose={() => {
            setSub('none');
            setDecisions(driveDecisionCount());
          }}
          onDone={(text) => {
            setSummary(text);
            setState(readDriveState());
          }}
        />
      )}
      {sub === 'duplicates' && <DuplicatesDialog onClose={() => setSub('none')} />}
    </div>
  );
}
