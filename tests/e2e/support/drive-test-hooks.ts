// Only in the Drive test build (vite build --mode drive-test): lets a
// desktop test drive the real client in the real app, with the endpoints of
// the stand-in servers it started at ports of its own choosing.
import { createDriveBackup, replaceDriveBackup, waitForDriveSync } from '../../../web/cloud/drive-backup';
import { createDriveClient } from '../../../web/cloud/drive-client';
import { desktopDrivePorts } from '../../../web/cloud/drive';
import { buildDriveSettings, type DriveSettings } from '../../../web/cloud/drive-settings';

type Endpoints = Omit<DriveSettings, 'clientId' | 'clientSecret'>;

declare global {
  interface Window {
    __quilletDriveTest?: {
      client(endpoints: Endpoints): ReturnType<typeof createDriveClient>;
      /** Puts the app's own Drive backup (dialogs, ticks) on these endpoints, now and at every later start of this profile. */
      useStandIns(endpoints: Endpoints): void;
      /** Resolves once no sync pass or operation of the app's backup is running. */
      idle(): Promise<void>;
      /** How many background syncs this page has asked the stand-in backup for. */
      backgroundSyncs(): number;
    };
  }
}

/** Where a profile keeps its stand-in endpoints, so a reload or restart keeps them. */
const ENDPOINTS_KEY = 'qv:test:drive-endpoints';

const client = (endpoints: Endpoints) => createDriveClient(desktopDrivePorts({ ...buildDriveSettings(), ...endpoints }));
let backgroundSyncs = 0;

function putBackup(endpoints: Endpoints) {
  const backup = createDriveBackup(client(endpoints));
  const syncDrive = backup.syncDrive;
  backup.syncDrive = (options) => {
    if (!options?.interactive) backgroundSyncs++;
    return syncDrive(options);
  };
  replaceDriveBackup(backup);
}

window.__quilletDriveTest = {
  client,
  useStandIns: (endpoints) => {
    localStorage.setItem(ENDPOINTS_KEY, JSON.stringify(endpoints));
    putBackup(endpoints);
  },
  idle: waitForDriveSync,
  backgroundSyncs: () => backgroundSyncs,
};

// This script runs before the interface mounts, so the start-up tick already
// syncs with the stand-ins.
const stored = localStorage.getItem(ENDPOINTS_KEY);
if (stored) putBackup(JSON.parse(stored) as Endpoints);
