// Only in the Drive test build (vite build --mode drive-test): lets a
// desktop test drive the real client in the real app, with the endpoints of
// the stand-in servers it started at ports of its own choosing.
import { createDriveClient } from '../../../web/cloud/drive-client';
import { desktopDrivePorts } from '../../../web/cloud/drive';
import { buildDriveSettings, type DriveSettings } from '../../../web/cloud/drive-settings';

type Endpoints = Omit<DriveSettings, 'clientId' | 'clientSecret'>;

declare global {
  interface Window {
    __quilletDriveTest?: { client(endpoints: Endpoints): ReturnType<typeof createDriveClient> };
  }
}

window.__quilletDriveTest = {
  client: (endpoints) => createDriveClient(desktopDrivePorts({ ...buildDriveSettings(), ...endpoints })),
};
