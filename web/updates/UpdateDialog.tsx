// The one dialog through which the user meets updates. Mounted once for the
// run; it owns the checks (5 s after mounting, then every 6 hours, in the
// desktop app) and answers the window event "qv:check-updates".
import { useEffect, useState, useSyncExternalStore } from 'react';
import { isDesktopApp } from '../shell/native';
import { APP_VERSION } from '../shell/product';
import { UPDATE_CHECK_INTERVAL_MS, UPDATE_FIRST_CHECK_MS, UpdateController, type ControllerPorts } from './update-controller';
import { updateStepText } from './update-install';

export const CHECK_UPDATES_EVENT = 'qv:check-updates';
export const UPDATE_NOTES_MAX_CHARS = 1200;

/** The Update dialog; takes no properties and draws nothing until it has something to show. */
export function UpdateDialog({ ports }: { ports?: ControllerPorts } = {}) {
  const [controller] = useState(() => new UpdateController(ports));
  const view = useSyncExternalStore(controller.subscribe, controller.getView);

  useEffect(() => {
    const manual = () => void controller.runUpdateCheck(true);
    window.addEventListener(CHECK_UPDATES_EVENT, manual);
    let first: ReturnType<typeof setTimeout> | undefined;
    let every: ReturnType<typeof setInterval> | undefined;
    if (isDesktopApp()) {
      first = setTimeout(() => void controller.runUpdateCheck(false), UPDATE_FIRST_CHECK_MS);
      every = setInterval(() => void controller.runUpdateCheck(false), UPDATE_CHECK_INTERVAL_MS);
    }
    return () => {
      window.removeEventListener(CHECK_UPDATES_EVENT, manual);
      clearTimeout(first);
      clearInterval(every);
    };
  }, [controller]);

  const { shown, step, failure, installed, hidden } = view;
  if (!shown || hidden) return null;
  const stepping = step !== null;
  const progress = (
    <>
      {stepping && <p role="status">{updateStepText(step)}</p>}
      {failure && <p className="error-text">{failure}</p>}
    </>
  );

  let body;
  if (shown.kind === 'available' && installed) {
    body = (
      <>
        <h2>Update installed</h2>
        <p>Vellora {shown.version} is installed. It needs a restart to start using it.</p>
        {progress}
        <div className="modal-actions">
          <button type="button" className="btn" disabled={stepping} onClick={controller.dismissUpdateDialog}>
            Not now
          </button>
          <button type="button" className="btn primary" disabled={stepping} onClick={() => void controller.restartAfterUpdate()}>
            Restart now
          </button>
        </div>
      </>
    );
  } else if (shown.kind === 'available') {
    const notes = shown.notes.slice(0, UPDATE_NOTES_MAX_CHARS);
    body = (
      <>
        <h2>{shown.required ? 'Update required' : 'Update available'}</h2>
        <p>
          Vellora {shown.version} is ready. You have {APP_VERSION}.
        </p>
        {notes && (
          <p className="dim update-notes" style={{ whiteSpace: 'pre-wrap' }}>
            {notes}
          </p>
        )}
        {shown.required && <p className="dim">This update is needed to keep Vellora working and secure.</p>}
        <p className="dim">Your notebooks are copied to a safe folder first, and the update does not change them.</p>
        {progress}
        <div className="modal-actions">
          {!shown.required && (
            <button type="button" className="btn" disabled={stepping} onClick={controller.dismissUpdateDialog}>
              Later
            </button>
          )}
          <button type="button" className="btn primary" disabled={stepping} onClick={() => void controller.startUpdateInstall()}>
            {stepping ? 'Updating…' : failure ? 'Try again' : 'Update now'}
          </button>
        </div>
      </>
    );
  } else {
    const [heading, text, textClass] =
      shown.kind === 'current'
        ? ["You're up to date", `Vellora ${shown.version} is the newest version.`, 'dim']
        : shown.kind === 'error'
          ? ['Updates', shown.message, 'error-text']
          : ['Updates', 'Checking for updates is available in the desktop app.', 'dim'];
    body = (
      <>
        <h2>{heading}</h2>
        <p className={textClass}>{text}</p>
        <div className="modal-actions">
          <button type="button" className="btn primary" onClick={controller.dismissUpdateDialog}>
            Close
          </button>
        </div>
      </>
    );
  }

  return (
    <div className="modal-backdrop" role="presentation" onClick={controller.dismissUpdateDialog}>
      <div className="modal" role="dialog" aria-label="Update" onClick={(e) => e.stopPropagation()}>
        {body}
      </div>
    </div>
  );
}
