// Google sign-in and Drive in the real app (quillet-drive-test, the Drive
// test web build) against the stand-in servers on 127.0.0.1, with a real
// Secret Service and the shell's own loopback listener. The system browser
// is a handler that writes down each address it is given and follows the
// consent page's redirect, as a browser would.
import { existsSync } from 'node:fs';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { BINARY, CALL_IN_PAGE, DesktopSession, ensureWindowManager } from './desktop-harness';
import { CLIENT, DRIVE_TEST_BINARY, makeDriveProfile, standInEndpoints, type DriveProfile } from './drive-profile';
import { startOAuthStandIn, type OAuthStandIn } from '../standins/oauth-standin';
import { startDriveStandIn, type DriveStandIn } from '../standins/drive-standin';

const LISTENER_LIFE_MS = 4000;

let wm: ReturnType<typeof ensureWindowManager> = null;
let profile: DriveProfile;
let oauth: OAuthStandIn;
let drive: DriveStandIn;
let session: DesktopSession;

const opened = () => profile.opened();

/** Runs `body` in the page with `c`, a Drive client on the stand-ins. */
function inPage<T>(body: string, ...args: unknown[]): Promise<T> {
  return session.runAsync<T>(
    `${CALL_IN_PAGE}
     const c = window.__quilletDriveTest.client(args[0]);
     const failure = (e) => ({ failed: true, name: e.name, message: typeof e === 'string' ? e : e.message });
     ${body}`,
    standInEndpoints(oauth, drive),
    ...args,
  );
}

const connect = () => inPage<{ failed?: boolean; message?: string } | null>('return c.connectDrive().then(() => null, failure);');
const secret = () => inPage<string | null>(`return (await call('secret_get', { name: 'google-drive-token' })).value;`);

beforeAll(async () => {
  if (!existsSync(DRIVE_TEST_BINARY)) throw new Error(`${DRIVE_TEST_BINARY} is missing: run make drive-test-build`);
  wm = ensureWindowManager();
  profile = await makeDriveProfile();
  oauth = await startOAuthStandIn(CLIENT);
  drive = await startDriveStandIn((t) => oauth.isValidAccessToken(t));
  session = await DesktopSession.start(
    { ...profile.home.env, QUILLET_TEST_SIGN_IN_WAIT_MS: String(LISTENER_LIFE_MS) },
    { binary: DRIVE_TEST_BINARY },
  );
});

afterAll(async () => {
  await session?.close();
  await oauth?.close();
  await drive?.close();
  profile?.remove();
  wm?.kill();
});

beforeEach(() => {
  oauth.consent = 'approve';
  drive.storageFull = false;
});

describe('Drive in the app', () => {
  it('connects end to end through the system browser and keeps the token in the keyring only', async () => {
    expect(await connect()).toBeNull();
    const [consent] = opened();
    expect(consent.startsWith(`${oauth.authEndpoint}?client_id=${CLIENT.clientId}&redirect_uri=http%3A%2F%2F127.0.0.1%3A`)).toBe(true);
    const token = JSON.parse((await secret())!);
    expect(Object.keys(token)).toEqual(['access', 'refresh', 'expires']);
    expect(oauth.isValidAccessToken(token.access)).toBe(true);
    const local = await session.run<Record<string, string>>('return { ...localStorage };');
    expect(local['qv:drive:connected']).toBe('true');
    const stored = JSON.stringify(local);
    for (const text of [token.access, token.refresh, CLIENT.clientSecret]) expect(stored).not.toContain(text);
  });

  it('uploads, lists, downloads and replaces a backup', async () => {
    const result = await inPage<{ listed: unknown[]; first: number[]; second: number[]; same: boolean }>(`
      const folder = await c.ensureDriveFolder();
      const meta = { name: 'Trip.diary', appProperties: { nbId: 'nb-1', stamp: '1700000000000', title: 'Trip 🚲'.repeat(30) }, parents: [folder] };
      const id = await c.uploadBackupToDrive(new Blob(['{"format":"quillet-backup"}']), meta);
      const listed = await c.listDriveFolder(folder);
      const first = [...await c.downloadDriveFile(id)];
      const again = await c.uploadBackupToDrive(new Uint8Array([1, 2, 3]), meta, id);
      const second = [...await c.downloadDriveFile(id)];
      return { listed: listed.map((f) => [f.id === id, f.name, f.appProperties.nbId]), first, second, same: again === id };`);
    expect(result.listed).toEqual([[true, 'Trip.diary', 'nb-1']]);
    expect(new TextDecoder().decode(new Uint8Array(result.first))).toBe('{"format":"quillet-backup"}');
    expect(result.second).toEqual([1, 2, 3]);
    expect(result.same).toBe(true);
  });

  it('gives the storage-full sentence, with its own error type, when Drive is full', async () => {
    drive.storageFull = true;
    const err = await inPage<{ name: string; message: string }>(`
      const folder = await c.ensureDriveFolder();
      return c.uploadBackupToDrive(new Uint8Array(4), { name: 'x.diary', appProperties: { nbId: 'n', stamp: '1', title: 'x' }, parents: [folder] })
        .then(() => null, failure);`);
    expect(err).toEqual({
      failed: true,
      name: 'DriveStorageFullError',
      message:
        "We couldn't sync your notebook because your Google Drive doesn't have enough available storage. Free up some space in Google Drive and try again.",
    });
  });

  it('reports a cancelled consent, a foreign state and a listener timeout, keeping the connection', async () => {
    const before = await secret();
    oauth.consent = 'deny';
    expect(await connect()).toMatchObject({ message: 'Google sign-in was cancelled.' });
    oauth.consent = 'foreign-state';
    expect(await connect()).toMatchObject({ message: 'Google sign-in could not be verified. Please try again.' });
    // The consent page is shown and never answered: the listener's own life ends the wait.
    oauth.consent = 'ignore';
    const consents = oauth.consentUrls.length;
    const tokenRequests = oauth.tokenRequests.length;
    expect(await connect()).toMatchObject({ message: 'Sign-in took too long. Please try again.' });
    expect(oauth.consentUrls).toHaveLength(consents + 1);
    expect(oauth.tokenRequests).toHaveLength(tokenRequests);
    expect(await secret()).toBe(before);
  });

  it('disconnects: revokes, removes the secret and the connected flag', async () => {
    const { refresh } = JSON.parse((await secret())!);
    await inPage('await c.disconnectDrive(); return null;');
    expect(await secret()).toBeNull();
    expect(await session.run('return localStorage.getItem("qv:drive:connected");')).toBeNull();
    await expect.poll(() => oauth.revoked, { timeout: 5000 }).toContain(refresh);
    expect(await inPage('return c.listDriveFolder("x").then(() => null, failure);')).toMatchObject({
      message: 'Not connected to Google Drive.',
    });
  });

  it('keeps the shipped build from reaching the stand-ins: its policy names Google’s hosts only', async () => {
    // One instance per user: the test build's window goes first.
    await session.close();
    const before = oauth.tokenRequests.length;
    session = await DesktopSession.start(profile.home.env, { binary: BINARY });
    const answer = await session.runAsync<string>(
      `return fetch(args[0], { method: 'POST', body: 'grant_type=x' }).then((r) => 'answered ' + r.status, () => 'refused');`,
      oauth.tokenEndpoint,
    );
    expect(answer).toBe('refused');
    expect(oauth.tokenRequests.length).toBe(before);
  });
});
