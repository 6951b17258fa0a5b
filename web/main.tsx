// The stylesheet comes first, so the base rules precede every component's
// rules in the one built stylesheet, also those of modules imported below;
// the open notebook's code loads later, but its toolbar's rules are here.
import './styles/base.css';
import './toolbar/toolbar.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { backupServices } from './files/file-services';
import { App } from './shell/App';
import { deferredCalls, deferredDialog } from './shell/deferred-services';
import { provideServices } from './shell/services';
import { updateServices } from './updates/update-services';
import { FIRST_FACES, faceQuery } from './styles/first-faces';

// Waiting for the first faces (embedded, and started by the start page
// while this script loads) draws the first text once, in its own face, instead
// of in a fallback face and again; font-display swap stays for the rest.
/** Longest wait for those faces before the interface shows anyway, in ms. */
const FACE_WAIT_MS = 1500;

function firstFacesLoaded(): Promise<unknown> {
  if (typeof document === 'undefined' || !document.fonts) return Promise.resolve();
  const loads = Promise.all(FIRST_FACES.map((face) => document.fonts.load(faceQuery(face)))).catch(() => {});
  return Promise.race([loads, new Promise((resolve) => setTimeout(resolve, FACE_WAIT_MS))]);
}

// Every service area of this build, behind the one seam its callers use.
// Print and PDF and the Drive backup load when first used: the shelf needs
// neither to start (the Drive flags it reads are there from the start).
const exportArea = async () => (await import('./export/export-services')).exportServices;
const driveArea = async () => (await import('./cloud/drive-services')).driveServices;
provideServices({
  ...backupServices,
  ...deferredCalls(exportArea, ['saveFileWithDialog', 'saveBackupsToFolder', 'exportPdf', 'printPages']),
  PrintExportPanel: deferredDialog(async () => (await exportArea()).PrintExportPanel),
  ...deferredCalls(driveArea, ['syncDrive']),
  DriveBackupDialog: deferredDialog(async () => (await driveArea()).DriveBackupDialog),
  ...updateServices,
});

const root = document.getElementById('root');
if (root) {
  void firstFacesLoaded().then(() =>
    createRoot(root).render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  );
}
