// Google sign-in and the Drive client, over ports so the same code runs in
// the app (native commands, the system browser, the page's fetch) and in
// tests against stand-in servers on 127.0.0.1.
//
// Nothing is cached: every request reads the token from the secret store,
// so a disconnect or a reconnect takes effect at the next request. The
// token and the client secret are never logged and never put in an error.
import {
  DRIVE_FOLDER_NAME,
  DRIVE_REQUEST_TIMEOUT_MS,
  DRIVE_TOKEN_SECRET,
  DRIVE_TRANSFER_TIMEOUT_MS,
  LEGACY_DRIVE_FOLDER_NAMES,
  MAX_DRIVE_FILE_BYTES,
  type DriveSettings,
} from './drive-settings';
import {
  DESKTOP_ONLY,
  FILE_TOO_LARGE,
  NOT_CONFIGURED,
  NOT_CONNECTED,
  NO_ANSWER_IN_TIME,
  UNREADABLE_ANSWER,
  driveFailure,
  tokenFailure,
} from './drive-errors';
import { base64Url, consentUrl, pkceChallenge, readRedirect } from './oauth-pkce';
import { isTokenFresh, parseToken, tokenFromAnswer, tokenText, type DriveToken } from './drive-token';
import { childrenQuery, fitAppProperties, folderQuery, multipartBody } from './drive-files';
import { DRIVE_CONNECTED_KEY } from './drive-flags';

/** What the client needs from its surroundings. */
export interface DrivePorts {
  settings: DriveSettings;
  isDesktop(): boolean;
  /** A native command; rejects with its error sentence. */
  call<T>(name: string, args?: Record<string, unknown>): Promise<T>;
  /** Registers an app-event handler; resolves to its remover. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  openBrowser(url: string): Promise<void>;
  storage(): Pick<Storage, 'setItem' | 'removeItem'> | null;
  fetch: typeof fetch;
  now(): number;
  randomBytes(n: number): Uint8Array;
  uuid(): string;
}

/** One answer, read whole within its time limit. */
export interface DriveAnswer {
  status: number;
  ok: boolean;
  headers: Headers;
  bytes: Uint8Array;
  json(): unknown;
}

export interface DriveRequest {
  method?: string;
  headers?: Record<string, string>;
  body?: BodyInit;
}

export interface DriveListedFile {
  id: string;
  name: string;
  appProperties?: Record<string, string>;
}

/** A file as it stands now, read by its id. */
export interface DriveFileNow extends DriveListedFile {
  trashed: boolean;
}

export interface BackupMetadata {
  name: string;
  appProperties: { nbId: string; stamp: string; title: string };
  /** The folder of a new file. */
  parents?: string[];
}

/** The local-storage keys a disconnect forgets (the sync engine's state). */
export const DRIVE_SYNC_KEYS = [
  DRIVE_CONNECTED_KEY,
  'qv:drive:state',
  'qv:drive:files',
  'qv:drive:seen',
  'qv:drive:alias',
  'qv:drive:skipped',
  'qv:drive:needsDecision',
  'qv:drive:uploaded',
];

const FOLDER_MIME = 'application/vnd.google-apps.folder';

function answerOf(response: Response, bytes: Uint8Array): DriveAnswer {
  return {
    status: response.status,
    ok: response.ok,
    headers: response.headers,
    bytes,
    json: () => JSON.parse(new TextDecoder().decode(bytes)),
  };
}

function jsonOrNull(answer: DriveAnswer): unknown {
  try {
    return answer.json();
  } catch {
    return null;
  }
}

/**
 * The id in a Drive answer. An answer without one fails: the caller would
 * otherwise keep the text "undefined" as a file or folder id.
 */
function answerId(answer: DriveAnswer): string {
  const id = (jsonOrNull(answer) as { id?: unknown } | null)?.id;
  if (typeof id !== 'string' || id === '') throw new Error(UNREADABLE_ANSWER);
  return id;
}

class TooLarge extends Error {}

async function readBody(response: Response, maxBytes: number): Promise<Uint8Array> {
  const declared = Number(response.headers.get('content-length'));
  if (Number.isFinite(declared) && declared > maxBytes) throw new TooLarge();
  if (!response.body) return new Uint8Array(0);
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > maxBytes) {
      void reader.cancel().catch(() => {});
      throw new TooLarge();
    }
    chunks.push(value);
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

export function createDriveClient(ports: DrivePorts) {
  const s = ports.settings;

  /** True when this build names a Google client. */
  function driveConfigured(): boolean {
    return s.clientId !== '';
  }

  /**
   * One request whose time limit bounds the whole exchange, reading the
   * answer included; `maxBytes` stops reading a body that grows too large.
   */
  async function fetchWithTimeout(
    url: string,
    request: RequestInit = {},
    limit = DRIVE_REQUEST_TIMEOUT_MS,
    maxBytes = Number.POSITIVE_INFINITY,
  ): Promise<DriveAnswer> {
    const controller = new AbortController();
    const outer = request.signal;
    const abort = () => controller.abort();
    if (outer?.aborted) abort();
    outer?.addEventListener('abort', abort);
    const timer = setTimeout(abort, limit);
    try {
      const response = await ports.fetch(url, { ...request, signal: controller.signal });
      return answerOf(response, await readBody(response, maxBytes));
    } catch (err) {
      if (err instanceof TooLarge) throw new Error(FILE_TOO_LARGE);
      if (controller.signal.aborted) throw new Error(NO_ANSWER_IN_TIME);
      throw err;
    } finally {
      clearTimeout(timer);
      outer?.removeEventListener('abort', abort);
    }
  }

  async function loadDriveToken(): Promise<DriveToken | null> {
    return parseToken(await ports.call<string | null>('secret_get', { name: DRIVE_TOKEN_SECRET }));
  }

  async function saveDriveToken(token: DriveToken): Promise<void> {
    await ports.call('secret_set', { name: DRIVE_TOKEN_SECRET, value: tokenText(token) });
    try {
      ports.storage()?.setItem(DRIVE_CONNECTED_KEY, 'true');
    } catch {
      // The secret is what counts; the flag only saves a read at start.
    }
  }

  /** One call of the token endpoint; stores and gives the new token. */
  async function requestDriveToken(params: [string, string][]): Promise<DriveToken> {
    const body = new URLSearchParams([['client_id', s.clientId], ['client_secret', s.clientSecret], ...params]);
    const answer = await fetchWithTimeout(s.tokenEndpoint, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: body.toString(),
    });
    const json = answer.json() as Record<string, unknown>;
    if (!answer.ok) throw tokenFailure(json);
    const stored = typeof json.refresh_token === 'string' ? null : await loadDriveToken();
    const token = tokenFromAnswer(json, stored, ports.now());
    await saveDriveToken(token);
    return token;
  }

  /** A valid access token, refreshed first when it has expired. */
  async function driveAccessToken(): Promise<string> {
    const token = await loadDriveToken();
    if (!token || token.refresh === '') throw new Error(NOT_CONNECTED);
    if (isTokenFresh(token, ports.now())) return token.access;
    const fresh = await requestDriveToken([
      ['refresh_token', token.refresh],
      ['grant_type', 'refresh_token'],
    ]);
    return fresh.access;
  }

  /** The revoke of the last disconnect while it is on its way. */
  let revoking: Promise<unknown> | null = null;

  /** The whole sign-in; on success the token is stored. Fails with a sentence. */
  async function connectDrive(): Promise<void> {
    if (!driveConfigured()) throw new Error(NOT_CONFIGURED);
    if (!ports.isDesktop()) throw new Error(DESKTOP_ONLY);
    // Google revokes the whole grant: a revoke landing after the new
    // consent would take the new connection with it.
    await revoking;
    const verifier = base64Url(ports.randomBytes(48));
    const challenge = await pkceChallenge(verifier);
    const state = base64Url(ports.randomBytes(16));

    let settle!: (r: ReturnType<typeof readRedirect>) => void;
    const settled = new Promise<ReturnType<typeof readRedirect>>((res) => (settle = res));
    let done = false;
    let remove: (() => void) | null = null;
    const stopListening = () => {
      remove?.();
      remove = null;
    };
    // Registered before the listener starts, so no redirect comes unheard.
    remove = await ports.listen('oauth-code', (payload) => {
      if (done) return;
      done = true;
      stopListening();
      settle(readRedirect(payload, state));
    });
    // An event that came before the remover did is answered here.
    if (done) stopListening();
    try {
      const port = await ports.call<number>('oauth_listen');
      const redirectUri = `http://127.0.0.1:${port}`;
      await ports.openBrowser(consentUrl(s, redirectUri, challenge, state));
      const result = await settled;
      if ('error' in result) throw new Error(result.error);
      await requestDriveToken([
        ['code', result.code],
        ['code_verifier', verifier],
        ['redirect_uri', redirectUri],
        ['grant_type', 'authorization_code'],
      ]);
    } finally {
      done = true;
      stopListening();
    }
  }

  /**
   * Revokes, deletes the secret and forgets the sync state; never fails.
   * The revoke has the ordinary time limit and runs on by itself: a slow or
   * failing Google never holds up or undoes the disconnect.
   */
  async function disconnectDrive(): Promise<void> {
    let token: DriveToken | null = null;
    try {
      token = await loadDriveToken();
    } catch {
      // Nothing to revoke that we can read.
    }
    if (token && token.refresh !== '') {
      const revoke: Promise<unknown> = fetchWithTimeout(s.revokeEndpoint, {
        method: 'POST',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body: new URLSearchParams([['token', token.refresh]]).toString(),
      })
        .catch(() => {})
        .finally(() => {
          if (revoking === revoke) revoking = null;
        });
      revoking = revoke;
    }
    try {
      await ports.call('secret_delete', { name: DRIVE_TOKEN_SECRET });
    } catch {
      // A secret left behind is replaced by the next sign-in.
    }
    for (const key of DRIVE_SYNC_KEYS) {
      try {
        ports.storage()?.removeItem(key);
      } catch {
        // Unwritable storage: nothing more to do.
      }
    }
  }

  /** An authorized Drive request with the app's error mapping. */
  async function driveRequest(
    path: string,
    request: DriveRequest = {},
    base = s.apiBase,
    limit = DRIVE_REQUEST_TIMEOUT_MS,
    maxBytes?: number,
  ): Promise<DriveAnswer> {
    const access = await driveAccessToken();
    const answer = await fetchWithTimeout(
      base + path,
      {
        method: request.method ?? 'GET',
        headers: { Authorization: `Bearer ${access}`, ...request.headers },
        body: request.body,
      },
      limit,
      maxBytes,
    );
    if (!answer.ok) throw driveFailure(answer.status, jsonOrNull(answer));
    return answer;
  }

  const jsonRequest = (method: string, value: unknown): DriveRequest => ({
    method,
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(value),
  });

  async function findDriveFolderByName(name: string): Promise<string | null> {
    const answer = await driveRequest(
      `/files?q=${encodeURIComponent(folderQuery(name))}&fields=files(id)&spaces=drive&orderBy=createdTime`,
    );
    const files = (jsonOrNull(answer) as { files?: { id?: unknown }[] } | null)?.files;
    const id = Array.isArray(files) ? files[0]?.id : undefined;
    return typeof id === 'string' ? id : null;
  }

  async function renameDriveFile(id: string, name: string): Promise<void> {
    await driveRequest(`/files/${encodeURIComponent(id)}?fields=id`, jsonRequest('PATCH', { name }));
  }

  /** Moves a file to Drive's Trash; Drive files are never deleted. */
  async function trashDriveFile(id: string): Promise<void> {
    await driveRequest(`/files/${encodeURIComponent(id)}?fields=id`, jsonRequest('PATCH', { trashed: true }));
  }

  /** The app's folder: found, renamed from its earlier name, or created. */
  async function ensureDriveFolder(): Promise<string> {
    const current = await findDriveFolderByName(DRIVE_FOLDER_NAME);
    if (current) return current;
    for (const legacy of LEGACY_DRIVE_FOLDER_NAMES) {
      const id = await findDriveFolderByName(legacy);
      if (id) {
        await renameDriveFile(id, DRIVE_FOLDER_NAME);
        return id;
      }
    }
    return answerId(await driveRequest('/files?fields=id', jsonRequest('POST', { name: DRIVE_FOLDER_NAME, mimeType: FOLDER_MIME })));
  }

  /** Every untrashed file in the folder, page after page, in answer order. */
  async function listDriveFolder(folderId: string): Promise<DriveListedFile[]> {
    const base = `/files?q=${encodeURIComponent(childrenQuery(folderId))}&pageSize=200&fields=nextPageToken,files(id,name,appProperties)`;
    const out: DriveListedFile[] = [];
    let pageToken = '';
    do {
      const answer = await driveRequest(pageToken ? `${base}&pageToken=${encodeURIComponent(pageToken)}` : base);
      const page = answer.json() as { files?: DriveListedFile[]; nextPageToken?: unknown };
      if (Array.isArray(page.files)) out.push(...page.files);
      pageToken = typeof page.nextPageToken === 'string' ? page.nextPageToken : '';
    } while (pageToken !== '');
    return out;
  }

  /** The file's name, properties and trashed state as Drive holds them now. */
  async function getDriveFile(fileId: string): Promise<DriveFileNow> {
    const answer = await driveRequest(`/files/${encodeURIComponent(fileId)}?fields=id,name,appProperties,trashed`);
    const file = jsonOrNull(answer) as Partial<DriveFileNow> | null;
    if (typeof file?.id !== 'string' || file.id === '') throw new Error(UNREADABLE_ANSWER);
    return { id: file.id, name: String(file.name ?? ''), appProperties: file.appProperties, trashed: file.trashed === true };
  }

  /** The file's bytes; more than 200 MiB fails without reading the rest. */
  async function downloadDriveFile(fileId: string): Promise<Uint8Array> {
    const answer = await driveRequest(
      `/files/${encodeURIComponent(fileId)}?alt=media`,
      {},
      s.apiBase,
      DRIVE_TRANSFER_TIMEOUT_MS,
      MAX_DRIVE_FILE_BYTES,
    );
    return answer.bytes;
  }

  /**
   * Creates (no `fileId`) or replaces a Drive file with a backup; gives its
   * id. `parents` is sent only for a new file: Drive does not let an update
   * move a file that way.
   */
  async function uploadBackupToDrive(backup: Uint8Array | Blob, metadata: BackupMetadata, fileId?: string | null): Promise<string> {
    const appProperties = fitAppProperties(metadata.appProperties) as BackupMetadata['appProperties'];
    const meta =
      fileId || !metadata.parents
        ? { name: metadata.name, appProperties }
        : { name: metadata.name, appProperties, parents: metadata.parents };
    const boundary = `qv${ports.uuid()}`;
    const path = fileId ? `/files/${encodeURIComponent(fileId)}?uploadType=multipart&fields=id` : '/files?uploadType=multipart&fields=id';
    const answer = await driveRequest(
      path,
      {
        method: fileId ? 'PATCH' : 'POST',
        headers: { 'Content-Type': `multipart/related; boundary=${boundary}` },
        body: new Blob([(await multipartBody(meta, backup, boundary)) as Uint8Array<ArrayBuffer>]),
      },
      s.uploadBase,
      DRIVE_TRANSFER_TIMEOUT_MS,
    );
    return answerId(answer);
  }

  return {
    driveConfigured,
    connectDrive,
    disconnectDrive,
    loadDriveToken,
    saveDriveToken,
    requestDriveToken,
    driveAccessToken,
    fetchWithTimeout,
    driveRequest,
    findDriveFolderByName,
    ensureDriveFolder,
    renameDriveFile,
    trashDriveFile,
    listDriveFolder,
    getDriveFile,
    downloadDriveFile,
    uploadBackupToDrive,
  };
}

export type DriveClient = ReturnType<typeof createDriveClient>;
