// The client against the stand-in servers, over real sockets on 127.0.0.1:
// the native side is played by an in-memory secret store and a loopback
// listener like the shell's, the browser by a fetch that follows the
// consent page's redirect.
import { createServer, type Server } from 'node:http';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startOAuthStandIn, type OAuthStandIn } from '../../tests/standins/oauth-standin';
import { FOLDER_MIME, startDriveStandIn, type DriveStandIn } from '../../tests/standins/drive-standin';
import { createDriveClient, type DriveClient, type DrivePorts } from './drive-client';
import { DriveStorageFullError, UNREADABLE_ANSWER } from './drive-errors';
import { DRIVE_FOLDER_NAME, LEGACY_DRIVE_FOLDER_NAMES } from './drive-settings';
import { tokenText } from './drive-token';

const CLIENT = { clientId: '123456789012-standinclient.apps.example', clientSecret: 'GOCSPX-standin-secret-value' };

let oauth: OAuthStandIn;
let drive: DriveStandIn;
beforeAll(async () => {
  oauth = await startOAuthStandIn(CLIENT);
  drive = await startDriveStandIn((t) => oauth.isValidAccessToken(t));
});
afterAll(async () => {
  await oauth.close();
  await drive.close();
});

class MemoryStorage {
  items = new Map<string, string>();
  setItem(k: string, v: string) {
    this.items.set(k, v);
  }
  removeItem(k: string) {
    this.items.delete(k);
  }
}

interface Harness {
  client: DriveClient;
  ports: DrivePorts;
  secrets: Map<string, string>;
  storage: MemoryStorage;
  opened: string[];
  handlers: Set<(p: unknown) => void>;
  listeners: Server[];
  clock: { now: number };
  failCommand: Map<string, string>;
  /** Sends "timeout" to every handler, as a listener whose life ended. */
  timeout(): void;
}

function harness(over: Partial<DrivePorts> = {}): Harness {
  const h = {
    secrets: new Map<string, string>(),
    storage: new MemoryStorage(),
    opened: [] as string[],
    handlers: new Set<(p: unknown) => void>(),
    listeners: [] as Server[],
    clock: { now: Date.parse('2026-03-01T10:00:00Z') },
    failCommand: new Map<string, string>(),
  } as Harness;
  const emit = (payload: unknown) => [...h.handlers].forEach((f) => f(payload));
  h.timeout = () => emit('timeout');
  h.ports = {
    settings: {
      ...CLIENT,
      authEndpoint: oauth.authEndpoint,
      tokenEndpoint: oauth.tokenEndpoint,
      revokeEndpoint: oauth.revokeEndpoint,
      apiBase: drive.apiBase,
      uploadBase: drive.uploadBase,
    },
    isDesktop: () => true,
    async call<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
      const fail = h.failCommand.get(name);
      if (fail) throw fail;
      const key = String(args.name);
      if (name === 'secret_get') return (h.secrets.get(key) ?? null) as T;
      if (name === 'secret_set') return void h.secrets.set(key, String(args.value)) as T;
      if (name === 'secret_delete') return void h.secrets.delete(key) as T;
      if (name === 'oauth_listen') {
        // One-shot, like the shell's: the first target with a result is sent.
        const server = createServer((req, res) => {
          res.end('ok');
          const target = req.url ?? '';
          if (target.includes('code=') || target.includes('error=')) {
            emit(target);
            server.close();
          }
        });
        h.listeners.push(server);
        await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
        return (server.address() as { port: number }).port as T;
      }
      throw `Command ${name} not found`;
    },
    async listen(_event, handler) {
      h.handlers.add(handler);
      return () => h.handlers.delete(handler);
    },
    async openBrowser(url) {
      h.opened.push(url);
      void fetch(url).catch(() => {});
    },
    storage: () => h.storage,
    fetch: (input, init) => fetch(input, init),
    now: () => h.clock.now,
    randomBytes: (n) => crypto.getRandomValues(new Uint8Array(n)),
    uuid: () => crypto.randomUUID(),
    ...over,
  };
  h.client = createDriveClient(h.ports);
  return h;
}

let h: Harness;
beforeEach(() => {
  oauth.consent = 'approve';
  oauth.expiresIn = 3599;
  drive.storageFull = false;
  drive.delayMs = 0;
  drive.files.clear();
  drive.requests.length = 0;
  h = harness();
});
afterEach(() => h.listeners.forEach((s) => s.close()));

const storedToken = () => JSON.parse(h.secrets.get('google-drive-token') ?? 'null');

describe('connectDrive', () => {
  it('signs in end to end and stores the token under its name, in key order', async () => {
    await h.client.connectDrive();
    expect(h.opened).toHaveLength(1);
    const consent = new URL(h.opened[0]);
    expect([...consent.searchParams.keys()]).toEqual([
      'client_id',
      'redirect_uri',
      'response_type',
      'scope',
      'code_challenge',
      'code_challenge_method',
      'state',
      'access_type',
      'prompt',
    ]);
    expect(consent.searchParams.get('state')).toMatch(/^[A-Za-z0-9_-]{22}$/);
    const exchange = oauth.tokenRequests.at(-1)!;
    expect(exchange.map(([k]) => k)).toEqual(['client_id', 'client_secret', 'code', 'code_verifier', 'redirect_uri', 'grant_type']);
    expect(Object.fromEntries(exchange).code_verifier).toMatch(/^[A-Za-z0-9_-]{64}$/);
    expect(Object.fromEntries(exchange).redirect_uri).toBe(consent.searchParams.get('redirect_uri'));
    const text = h.secrets.get('google-drive-token')!;
    expect(Object.keys(JSON.parse(text))).toEqual(['access', 'refresh', 'expires']);
    expect(storedToken().expires).toBe(h.clock.now + 3539_000);
    expect(h.storage.items.get('qv:drive:connected')).toBe('true');
    expect(h.handlers.size).toBe(0);
    // Neither the token nor the client secret lands in local storage.
    const local = [...h.storage.items.values()].join('\n');
    for (const secret of [storedToken().access, storedToken().refresh, CLIENT.clientSecret]) {
      expect(local).not.toContain(secret);
    }
  });

  it('refuses a code used twice, as Google does', async () => {
    await h.client.connectDrive();
    const exchange = Object.fromEntries(oauth.tokenRequests.at(-1)!);
    await expect(
      h.client.requestDriveToken([
        ['code', exchange.code],
        ['code_verifier', exchange.code_verifier],
        ['redirect_uri', exchange.redirect_uri],
        ['grant_type', 'authorization_code'],
      ]),
    ).rejects.toThrow('Bad Request');
  });

  it.each([
    ['deny', 'Google sign-in was cancelled.'],
    ['foreign-state', 'Google sign-in could not be verified. Please try again.'],
    ['no-code', 'Missing required parameter: code'],
  ] as const)('a consent answered %s fails with its sentence and stores nothing', async (answer, sentence) => {
    oauth.consent = answer;
    await expect(h.client.connectDrive()).rejects.toThrow(sentence);
    expect(h.secrets.size).toBe(0);
    expect(h.storage.items.size).toBe(0);
    expect(h.handlers.size).toBe(0);
  });

  it('gives up with its sentence when the listener times out', async () => {
    oauth.consent = 'ignore';
    const connecting = h.client.connectDrive();
    await expect.poll(() => h.opened.length).toBe(1);
    h.timeout();
    await expect(connecting).rejects.toThrow('Sign-in took too long. Please try again.');
    expect(h.secrets.size).toBe(0);
    expect(h.handlers.size).toBe(0);
  });

  it.each([
    [
      'no client id',
      (): Partial<DrivePorts> => ({ settings: { ...h.ports.settings, clientId: '' } }),
      'Google Drive is not set up in this build yet.',
    ],
    [
      'not the desktop app',
      (): Partial<DrivePorts> => ({ isDesktop: () => false }),
      'Google Drive backup is available in the desktop app.',
    ],
  ])('refuses with %s before anything starts', async (_label, over, sentence) => {
    const other = harness(over());
    await expect(other.client.connectDrive()).rejects.toThrow(sentence);
    expect(other.opened).toEqual([]);
    expect(other.handlers.size).toBe(0);
  });

  it('removes its handler also when an event comes before the handler’s remover', async () => {
    const early = harness({
      async listen(_event, handler) {
        early.handlers.add(handler);
        handler('timeout');
        return () => early.handlers.delete(handler);
      },
    });
    await expect(early.client.connectDrive()).rejects.toThrow('Sign-in took too long. Please try again.');
    expect(early.handlers.size).toBe(0);
  });

  it('fails with the listener command’s own text and removes its handler', async () => {
    h.failCommand.set('oauth_listen', 'Address already in use (os error 98)');
    await expect(h.client.connectDrive()).rejects.toBe('Address already in use (os error 98)');
    expect(h.handlers.size).toBe(0);
  });

  it('fails with the secret store’s sentence when the token cannot be saved', async () => {
    h.failCommand.set('secret_set', 'Could not save to the system keyring: locked');
    await expect(h.client.connectDrive()).rejects.toBe('Could not save to the system keyring: locked');
    expect(h.storage.items.get('qv:drive:connected')).toBeUndefined();
  });
});

describe('tokens', () => {
  it('refreshes an expired token before the request and keeps the refresh token', async () => {
    await h.client.connectDrive();
    const first = storedToken();
    h.clock.now = first.expires;
    await h.client.listDriveFolder('none');
    const second = storedToken();
    expect(second.access).not.toBe(first.access);
    expect(second.refresh).toBe(first.refresh);
    expect(oauth.tokenRequests.at(-1)!.map(([k]) => k)).toEqual(['client_id', 'client_secret', 'refresh_token', 'grant_type']);
  });

  it('uses an unexpired token as it stands, and reports Drive’s 401 without refreshing', async () => {
    h.secrets.set('google-drive-token', tokenText({ access: 'revoked-long-ago', refresh: 'r', expires: h.clock.now + 1 }));
    const before = oauth.tokenRequests.length;
    await expect(h.client.listDriveFolder('x')).rejects.toThrow('Google Drive access expired. Please reconnect.');
    expect(oauth.tokenRequests.length).toBe(before);
  });

  it.each([
    ['no token', null],
    ['no refresh token', tokenText({ access: 'a', refresh: '', expires: 0 })],
    ['unreadable text', '{oops'],
  ])('with %s the request fails as not connected', async (_label, text) => {
    if (text !== null) h.secrets.set('google-drive-token', text);
    await expect(h.client.driveAccessToken()).rejects.toThrow('Not connected to Google Drive.');
  });

  it('shows the token endpoint’s refusal', async () => {
    h.secrets.set('google-drive-token', tokenText({ access: 'a', refresh: 'unknown', expires: 0 }));
    await expect(h.client.driveAccessToken()).rejects.toThrow('Token has been expired or revoked.');
  });
});

describe('disconnectDrive', () => {
  it('revokes the refresh token, deletes the secret and forgets only the sync state', async () => {
    await h.client.connectDrive();
    const { refresh } = storedToken();
    for (const k of [
      'state',
      'files',
      'seen',
      'alias',
      'skipped',
      'needsDecision',
      'uploaded',
      'storageFull',
      'deleteRemote',
      'pendingRemove',
    ]) {
      h.storage.setItem(`qv:drive:${k}`, '1');
    }
    await h.client.disconnectDrive();
    expect(h.secrets.size).toBe(0);
    expect([...h.storage.items.keys()].sort()).toEqual(['qv:drive:deleteRemote', 'qv:drive:pendingRemove', 'qv:drive:storageFull']);
    await expect.poll(() => oauth.revoked).toContain(refresh);
  });

  it('holds a new sign-in until the revoke of the last disconnect has landed', async () => {
    let release!: () => void;
    const held = createServer((_req, res) => {
      release = () => res.end('{}');
    });
    await new Promise<void>((r) => held.listen(0, '127.0.0.1', r));
    const revokeEndpoint = `http://127.0.0.1:${(held.address() as { port: number }).port}/revoke`;
    const slow = harness({ settings: { ...h.ports.settings, revokeEndpoint } });
    slow.secrets.set('google-drive-token', tokenText({ access: 'a', refresh: 'r', expires: 0 }));
    await slow.client.disconnectDrive();
    const connecting = slow.client.connectDrive();
    await vi.waitFor(() => expect(release).toBeTypeOf('function'));
    await new Promise((r) => setTimeout(r, 50));
    expect(slow.opened).toEqual([]);
    release();
    await connecting;
    expect(slow.opened).toHaveLength(1);
    slow.listeners.forEach((l) => l.close());
    held.closeAllConnections();
    held.close();
  });

  it('never fails or waits: an unreachable revoke and failing commands are ignored', async () => {
    const dead = harness({ settings: { ...h.ports.settings, revokeEndpoint: 'http://127.0.0.1:9/revoke' } });
    dead.secrets.set('google-drive-token', tokenText({ access: 'a', refresh: 'r', expires: 0 }));
    dead.storage.setItem('qv:drive:connected', 'true');
    await dead.client.disconnectDrive();
    expect(dead.secrets.size).toBe(0);
    expect(dead.storage.items.size).toBe(0);
    dead.failCommand.set('secret_get', 'Could not read the system keyring: x');
    dead.failCommand.set('secret_delete', 'Could not remove from the system keyring: x');
    dead.storage.setItem('qv:drive:connected', 'true');
    await expect(dead.client.disconnectDrive()).resolves.toBeUndefined();
    expect(dead.storage.items.size).toBe(0);
  });
});

describe('Drive operations', () => {
  beforeEach(async () => {
    await h.client.connectDrive();
  });

  it('creates the app folder once, then finds it', async () => {
    const id = await h.client.ensureDriveFolder();
    expect(drive.files.get(id)).toMatchObject({ name: DRIVE_FOLDER_NAME, mimeType: FOLDER_MIME, parents: ['root'] });
    expect(await h.client.ensureDriveFolder()).toBe(id);
    expect(drive.files.size).toBe(1);
  });

  it('takes the older of two current folders and leaves a legacy one alone', async () => {
    const older = drive.put({ name: DRIVE_FOLDER_NAME });
    drive.put({ name: DRIVE_FOLDER_NAME });
    const legacy = drive.put({ name: LEGACY_DRIVE_FOLDER_NAMES[0] });
    drive.put({ name: DRIVE_FOLDER_NAME, trashed: true });
    expect(await h.client.ensureDriveFolder()).toBe(older);
    expect(drive.files.get(legacy)!.name).toBe(LEGACY_DRIVE_FOLDER_NAMES[0]);
  });

  it('renames a legacy folder in place when it is the only one', async () => {
    const legacy = drive.put({ name: LEGACY_DRIVE_FOLDER_NAMES[0] });
    const file = drive.put({ name: 'a.diary', mimeType: 'application/json', parents: [legacy] });
    expect(await h.client.ensureDriveFolder()).toBe(legacy);
    expect(drive.files.get(legacy)!.name).toBe(DRIVE_FOLDER_NAME);
    expect(drive.files.get(file)!.parents).toEqual([legacy]);
    expect(drive.files.size).toBe(2);
  });

  it('lists every untrashed file of the folder over pages, in answer order', async () => {
    const folder = await h.client.ensureDriveFolder();
    const names: string[] = [];
    for (let i = 0; i < 430; i++) {
      names.push(`n${i}.diary`);
      drive.put({ name: `n${i}.diary`, mimeType: 'text/plain', parents: [folder], appProperties: i === 0 ? { nbId: 'x' } : undefined });
    }
    drive.put({ name: 'gone.diary', mimeType: 'text/plain', parents: [folder], trashed: true });
    drive.put({ name: 'elsewhere.diary', mimeType: 'text/plain' });
    drive.requests.length = 0;
    const listed = await h.client.listDriveFolder(folder);
    expect(listed.map((f) => f.name)).toEqual(names);
    expect(listed[0].appProperties).toEqual({ nbId: 'x' });
    expect(drive.requests).toHaveLength(3);
    expect(drive.requests[1]).toContain('&pageToken=200');
  });

  it('uploads a backup, lists and downloads it, then replaces it in place', async () => {
    const folder = await h.client.ensureDriveFolder();
    const title = `Reise nach Köln 🚲 ${'ü'.repeat(80)}`;
    const v1 = new TextEncoder().encode('{"format":"quillet-backup","version":1}');
    const meta = { name: 'Reise.diary', appProperties: { nbId: 'nb-1', stamp: '1700000000000', title }, parents: [folder] };
    const id = await h.client.uploadBackupToDrive(v1, meta);
    const [listed] = await h.client.listDriveFolder(folder);
    expect(listed.id).toBe(id);
    expect(listed.appProperties!.nbId).toBe('nb-1');
    expect(title.startsWith(listed.appProperties!.title)).toBe(true);
    expect(await h.client.downloadDriveFile(id)).toEqual(v1);

    // The replacement keeps its folder although the metadata names one.
    const v2 = new Blob([new Uint8Array([0, 1, 2, 255, 13, 10])]);
    expect(await h.client.uploadBackupToDrive(v2, { ...meta, name: 'Renamed.diary' }, id)).toBe(id);
    expect(await h.client.downloadDriveFile(id)).toEqual(new Uint8Array([0, 1, 2, 255, 13, 10]));
    expect(drive.files.get(id)).toMatchObject({ name: 'Renamed.diary', parents: [folder] });
    expect(drive.files.size).toBe(2);
  });

  it.each<[string, (c: DriveClient) => Promise<unknown>]>([
    ['a new folder', (c) => c.ensureDriveFolder()],
    [
      'an upload',
      (c) => c.uploadBackupToDrive(new Uint8Array(1), { name: 'a.diary', appProperties: { nbId: 'n', stamp: '1', title: 't' } }),
    ],
    ['a file read by its id', (c) => c.getDriveFile(drive.put({ name: 'a.diary', mimeType: 'text/plain' }))],
  ])('fails %s whose answer carries no id, never giving "undefined" as one', async (_name, act) => {
    h.ports.fetch = async (input, init) => {
      const answer = await fetch(input, init);
      const { id: _id, ...rest } = (await answer.json()) as Record<string, unknown>;
      return new Response(JSON.stringify(rest), { status: answer.status, headers: answer.headers });
    };
    await expect(act(h.client)).rejects.toThrow(UNREADABLE_ANSWER);
  });

  it('reads a file as Drive holds it now, trashed or not', async () => {
    const id = drive.put({ name: 'a.diary', mimeType: 'text/plain', appProperties: { nbId: 'n', stamp: '7' }, trashed: true });
    expect(await h.client.getDriveFile(id)).toEqual({ id, name: 'a.diary', appProperties: { nbId: 'n', stamp: '7' }, trashed: true });
  });

  it('trashes a file without deleting it', async () => {
    const id = drive.put({ name: 'old.diary', mimeType: 'text/plain' });
    await h.client.trashDriveFile(id);
    expect(drive.files.get(id)!.trashed).toBe(true);
  });

  it('fails a full Drive with its own error type, and other refusals with their status', async () => {
    const folder = await h.client.ensureDriveFolder();
    drive.storageFull = true;
    const meta = { name: 'a.diary', appProperties: { nbId: 'n', stamp: '1', title: 't' }, parents: [folder] };
    const err = await h.client.uploadBackupToDrive(new Uint8Array(3), meta).catch((e) => e);
    expect(err).toBeInstanceOf(DriveStorageFullError);
    expect(err.message).toContain("doesn't have enough available storage");
    drive.storageFull = false;
    await expect(h.client.downloadDriveFile('missing')).rejects.toThrow('Google Drive error (404).');
    await expect(h.client.uploadBackupToDrive(new Uint8Array(1), meta, 'missing')).rejects.toThrow('Google Drive error (404).');
  });

  it('fails a request whose answer takes longer than its limit, and a body over its size cap', async () => {
    drive.delayMs = 400;
    await expect(h.client.fetchWithTimeout(`${drive.apiBase}/files`, {}, 100)).rejects.toThrow(
      'Google Drive did not answer in time. Check your internet connection and try again.',
    );
    drive.delayMs = 0;
    const id = drive.put({ name: 'big.diary', mimeType: 'text/plain', content: Buffer.alloc(11) });
    const auth = { headers: { Authorization: `Bearer ${storedToken().access}` } };
    const url = `${drive.apiBase}/files/${id}?alt=media`;
    await expect(h.client.fetchWithTimeout(url, auth, 5000, 10)).rejects.toThrow('A file in Drive is too large to restore.');
    expect((await h.client.fetchWithTimeout(url, auth, 5000, 11)).bytes).toHaveLength(11);
  });
});

describe('time limits', () => {
  afterEach(() => vi.useRealTimers());

  it('gives an ordinary request 120 s and a download or upload 600 s', async () => {
    vi.useFakeTimers();
    const hanging: typeof fetch = (_url, init) =>
      new Promise((_resolve, reject) => init!.signal!.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))));
    const t = harness({ fetch: hanging });
    t.secrets.set('google-drive-token', tokenText({ access: 'a', refresh: 'r', expires: t.clock.now + 3_600_000 }));
    const ended: string[] = [];
    const track = (label: string, p: Promise<unknown>) => p.catch((e: Error) => ended.push(`${label}: ${e.message}`));
    track('list', t.client.listDriveFolder('f'));
    track('download', t.client.downloadDriveFile('f'));
    track('upload', t.client.uploadBackupToDrive(new Uint8Array(1), { name: 'a', appProperties: { nbId: 'n', stamp: '1', title: 't' } }));
    await vi.advanceTimersByTimeAsync(119_999);
    expect(ended).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(ended).toEqual(['list: Google Drive did not answer in time. Check your internet connection and try again.']);
    await vi.advanceTimersByTimeAsync(479_999);
    expect(ended).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(ended.slice(1).sort()).toEqual([
      'download: Google Drive did not answer in time. Check your internet connection and try again.',
      'upload: Google Drive did not answer in time. Check your internet connection and try again.',
    ]);
  });
});
