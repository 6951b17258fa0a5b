// The one place where the user chooses, changes, opens, saves to or stops
// using the Notebooks folder, and where a problem with it shows. The path,
// the manifest and the problem text belong to the folder engine; the dialog
// reads them when it opens and follows the problem text while open. Its
// messages go to the caller's banner, so one still arrives when the dialog
// was closed before its action finished.

import { useEffect, useState, type MouseEvent } from 'react';
import { errorText } from '../shell/errorText';
import type { MessageKind } from '../shell/services';
import { chooseNotebooksFolder, FOLDER_ONLY_IN_DESKTOP, setNotebooksFolder } from './folder-access';
import { folderCommands } from './folder-commands';
import { syncNotebooksFolder } from './folder-schedule';
import { FOLDER_PROBLEM_EVENT, folderProblem, notebooksFolderPath } from './folder-state';
import { fileManagerName, folderSaveSummary } from './folder-summary';
import './NotebooksFolderDialog.css';

export const NOT_AFFECTED = ' Your notebooks in Vellora are not affected.';
export const NO_FOLDER_YET = 'No folder chosen yet.';
export const COULD_NOT_OPEN_FOLDER = 'Could not open the folder. It may have been moved or deleted.';

export interface NotebooksFolderDialogProps {
  onClose: () => void;
  onMessage: (kind: MessageKind, text: string) => void;
}

const keepInside = (e: MouseEvent) => e.stopPropagation();

/** The "Notebooks folder" dialog. */
export function NotebooksFolderDialog({ onClose, onMessage }: NotebooksFolderDialogProps) {
  const [desktop] = useState(() => folderCommands().available());
  const [path, setPath] = useState(notebooksFolderPath);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState(folderProblem);

  useEffect(() => {
    const follow = () => setProblem(folderProblem());
    window.addEventListener(FOLDER_PROBLEM_EVENT, follow);
    return () => window.removeEventListener(FOLDER_PROBLEM_EVENT, follow);
  }, []);

  const choose = async () => {
    try {
      const chosen = await chooseNotebooksFolder();
      if (chosen === '') return;
      setBusy(true);
      setNotebooksFolder(chosen);
      setPath(chosen);
      onMessage('note', folderSaveSummary(await syncNotebooksFolder()));
    } catch (err) {
      onMessage('error', errorText(err, 'Could not use that folder'));
    } finally {
      setBusy(false);
    }
  };

  const saveNow = async () => {
    setBusy(true);
    try {
      onMessage('note', folderSaveSummary(await syncNotebooksFolder()));
    } catch (err) {
      onMessage('error', errorText(err, 'Could not save to the folder'));
    } finally {
      setBusy(false);
    }
  };

  const stop = () => {
    setNotebooksFolder('');
    setPath('');
  };

  const reveal = () => {
    folderCommands()
      .reveal(path)
      .catch(() => onMessage('error', COULD_NOT_OPEN_FOLDER));
  };

  return (
    <div className="modal-backdrop" role="presentation" onClick={onClose}>
      <div className="modal" role="dialog" aria-label="Notebooks folder" onClick={keepInside}>
        <h2>Notebooks folder</h2>
        {desktop ? (
          <>
            <p className="dim">
              Pick any folder (on this computer, an external drive, or a cloud folder such as iCloud Drive or Dropbox).
              Vellora keeps a copy of every notebook there, one file per notebook named after the notebook, and updates
              it automatically a few seconds after you make changes. Your notebooks still open and work as usual. A
              notebook you delete in the app stays in the folder.
            </p>
            <p className="dim">
              On a new computer, choose the same folder and your notebooks are added. Notebooks already there are never
              overwritten, and a name that already exists becomes “Name (1)”. The app only creates, replaces or removes
              its own .diary files in this one folder.
            </p>
            <div className="folder-path" title={path}>
              {path || NO_FOLDER_YET}
            </div>
            {path && problem && (
              <div className="folder-problem" role="alert">
                <p className="error-text">
                  {problem}
                  {NOT_AFFECTED}
                </p>
                <button type="button" className="btn" disabled={busy} onClick={choose}>
                  Choose the folder again…
                </button>
              </div>
            )}
            <div className="modal-actions">
              <button type="button" className="btn" onClick={onClose}>
                Close
              </button>
              {path && (
                <>
                  <button type="button" className="btn" onClick={reveal}>
                    Show in {fileManagerName(navigator.userAgent)}
                  </button>
                  <button type="button" className="btn" disabled={busy} onClick={stop}>
                    Stop using this folder
                  </button>
                  <button type="button" className="btn" disabled={busy} onClick={saveNow}>
                    Save now
                  </button>
                </>
              )}
              <button type="button" className="btn primary" disabled={busy} onClick={choose}>
                {busy ? 'Working…' : path ? 'Change folder…' : 'Choose folder…'}
              </button>
            </div>
          </>
        ) : (
          <>
            <p className="dim">{FOLDER_ONLY_IN_DESKTOP}</p>
            <div className="modal-actions">
              <button type="button" className="btn" onClick={onClose}>
                Close
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
