// A stand-in for the Drive REST interface, version 3, on 127.0.0.1, holding
// files in memory. It speaks the part of Drive the app uses: list with a
// query, fields, order and paging; get media; create; multipart upload and
// replace; update of name, properties and trashed; and Drive's own failure
// answers (401 without a valid token, 403 storageQuotaExceeded when full,
// 400 for an app property over 124 bytes or an unknown query).
import { randomBytes } from 'node:crypto';
import { sendBytes, sendJson, serve, type Running } from './http';

export interface DriveFile {
  id: string;
  name: string;
  mimeType: string;
  parents: string[];
  appProperties?: Record<string, string>;
  trashed: boolean;
  createdTime: string;
  content: Buffer;
}

export interface DriveStandIn extends Running {
  apiBase: string;
  uploadBase: string;
  files: Map<string, DriveFile>;
  /** While true, creating or uploading answers Drive's quota refusal. */
  storageFull: boolean;
  /** Milliseconds to hold every answer back (time-limit tests). */
  delayMs: number;
  /** Method and path with query of every request, in order. */
  requests: string[];
  /** Adds a file as if the app had made it earlier (a folder unless `mimeType` says otherwise); gives its id. */
  put(file: Partial<DriveFile> & { name: string }): string;
  /**
   * Holds back the first later request whose "method path?query" `match`
   * accepts, before it is answered, until `release` is called; `arrived`
   * resolves once that request came in. Lets a test put another computer's
   * steps between two requests of one pass.
   */
  hold(match: (request: string) => boolean): Hold;
}

export interface Hold {
  arrived: Promise<void>;
  release(): void;
}

const FOLDER = 'application/vnd.google-apps.folder';

type Clause = (f: DriveFile) => boolean;

/** Drive's query language, the forms the app writes: clauses joined by "and". */
export function parseQuery(q: string): Clause {
  const clauses: Clause[] = [];
  const quoted = String.raw`'((?:[^'\\]|\\.)*)'`;
  const unquote = (s: string) => s.replace(/\\(.)/g, '$1');
  for (const part of q.split(/ and (?=(?:[^']*'[^']*')*[^']*$)/)) {
    let m: RegExpMatchArray | null;
    if ((m = part.match(new RegExp(`^name=${quoted}$`)))) {
      const v = unquote(m[1]);
      clauses.push((f) => f.name === v);
    } else if ((m = part.match(new RegExp(`^mimeType=${quoted}$`)))) {
      const v = unquote(m[1]);
      clauses.push((f) => f.mimeType === v);
    } else if ((m = part.match(/^trashed=(true|false)$/))) {
      const v = m[1] === 'true';
      clauses.push((f) => f.trashed === v);
    } else if ((m = part.match(new RegExp(`^${quoted} in parents$`)))) {
      const v = unquote(m[1]);
      clauses.push((f) => f.parents.includes(v));
    } else {
      throw new Error(`Invalid Value: ${part}`);
    }
  }
  return (f) => clauses.every((c) => c(f));
}

/**
 * The file fields a "fields" parameter names: those inside "files(…)" of a
 * listing ("nextPageToken,files(id,name)"), else the plain list of a single
 * file's answer ("id,appProperties,trashed").
 */
function fileFields(fields: string | null): (keyof DriveFile)[] | null {
  if (!fields) return null;
  const inner = fields.match(/files\(([^)]*)\)/)?.[1] ?? (fields.includes('(') ? null : fields);
  return inner === null ? null : (inner.split(',').map((s) => s.trim()) as (keyof DriveFile)[]);
}

function project(file: DriveFile, keys: (keyof DriveFile)[] | null): Record<string, unknown> {
  const all = { kind: 'drive#file', id: file.id, name: file.name, mimeType: file.mimeType } as Record<string, unknown>;
  if (!keys) return all;
  const out: Record<string, unknown> = {};
  for (const k of keys) if (file[k] !== undefined) out[k] = k === 'content' ? undefined : file[k];
  return out;
}

const driveError = (code: number, reason: string, message: string) => ({
  error: { code, message, errors: [{ domain: 'global', reason, message }] },
});

const QUOTA = {
  error: {
    code: 403,
    message: "The user's Drive storage quota has been exceeded.",
    errors: [{ domain: 'usageLimits', reason: 'storageQuotaExceeded', message: "The user's Drive storage quota has been exceeded." }],
  },
};

function propertiesProblem(props: unknown): string | null {
  if (props === undefined) return null;
  if (typeof props !== 'object' || props === null) return 'appProperties must be an object';
  for (const [k, v] of Object.entries(props)) {
    if (Buffer.byteLength(k) + Buffer.byteLength(String(v)) > 124) {
      return `The size of a property key plus value must not exceed 124 bytes: ${k}`;
    }
  }
  return null;
}

/** The two parts of a multipart/related upload: metadata JSON and content. */
function splitMultipart(body: Buffer, contentType: string): { meta: Record<string, unknown>; content: Buffer } {
  const boundary = contentType.match(/boundary=([^;]+)/)?.[1];
  if (!boundary) throw new Error('no boundary');
  const delim = Buffer.from(`--${boundary}`);
  const parts: Buffer[] = [];
  let at = body.indexOf(delim);
  while (at >= 0) {
    const next = body.indexOf(delim, at + delim.length);
    if (next < 0) break;
    parts.push(body.subarray(at + delim.length + 2, next - 2)); // after CRLF, before CRLF
    at = next;
  }
  if (parts.length !== 2 || !body.subarray(at).equals(Buffer.from(`--${boundary}--`))) {
    throw new Error('malformed multipart body');
  }
  const [metaPart, contentPart] = parts.map((p) => {
    const split = p.indexOf('\r\n\r\n');
    return { head: p.subarray(0, split).toString('utf8'), data: p.subarray(split + 4) };
  });
  if (!/^Content-Type: application\/json/i.test(metaPart.head)) throw new Error('metadata part is not JSON');
  return { meta: JSON.parse(metaPart.data.toString('utf8')), content: Buffer.from(contentPart.data) };
}

export async function startDriveStandIn(isAuthorized: (accessToken: string) => boolean): Promise<DriveStandIn> {
  const files = new Map<string, DriveFile>();
  let clock = Date.parse('2026-01-01T00:00:00Z');
  const newId = () => b64id();
  const b64id = () => randomBytes(21).toString('base64').replace(/[+/=]/g, '').slice(0, 28);

  const create = (f: Partial<DriveFile> & { name: string }): DriveFile => {
    const file: DriveFile = {
      id: f.id ?? newId(),
      name: f.name,
      mimeType: f.mimeType ?? 'application/octet-stream',
      parents: f.parents ?? ['root'],
      appProperties: f.appProperties,
      trashed: f.trashed ?? false,
      createdTime: new Date((clock += 1000)).toISOString(),
      content: f.content ?? Buffer.alloc(0),
    };
    files.set(file.id, file);
    return file;
  };

  const apply = (file: DriveFile, meta: Record<string, unknown>) => {
    if (typeof meta.name === 'string') file.name = meta.name;
    if (typeof meta.trashed === 'boolean') file.trashed = meta.trashed;
    if (meta.appProperties && typeof meta.appProperties === 'object') {
      file.appProperties = { ...file.appProperties, ...(meta.appProperties as Record<string, string>) };
    }
  };

  const holds: { match: (request: string) => boolean; arrive: () => void; released: Promise<void> }[] = [];

  const running = await serve(async (req, url, body, res) => {
    const request = `${req.method} ${url.pathname}${url.search}`;
    standIn.requests.push(request);
    const held = holds.findIndex((h) => h.match(request));
    if (held >= 0) {
      const [h] = holds.splice(held, 1);
      h.arrive();
      await h.released;
    }
    if (standIn.delayMs > 0) await new Promise((r) => setTimeout(r, standIn.delayMs));
    const auth = req.headers.authorization ?? '';
    if (!auth.startsWith('Bearer ') || !isAuthorized(auth.slice(7))) {
      return sendJson(res, 401, driveError(401, 'authError', 'Invalid Credentials'));
    }
    const upload = url.pathname.startsWith('/upload/drive/v3/');
    const path = url.pathname.replace(/^\/(upload\/)?drive\/v3/, '');
    const idMatch = path.match(/^\/files\/([^/]+)$/);
    const id = idMatch ? decodeURIComponent(idMatch[1]) : null;
    const file = id ? files.get(id) : undefined;
    const fields = fileFields(url.searchParams.get('fields'));
    const answerFile = (f: DriveFile) => sendJson(res, 200, project(f, fields ?? (['id'] as (keyof DriveFile)[])));
    const readJson = (): Record<string, unknown> | null => {
      try {
        return JSON.parse(body.toString('utf8') || '{}');
      } catch {
        return null;
      }
    };

    if (req.method === 'GET' && path === '/files' && !upload) {
      let match: Clause;
      try {
        match = parseQuery(url.searchParams.get('q') ?? 'trashed=false');
      } catch (err) {
        return sendJson(res, 400, driveError(400, 'invalid', (err as Error).message));
      }
      let found = [...files.values()].filter(match);
      if (url.searchParams.get('orderBy') === 'createdTime') {
        found = found.sort((a, b) => a.createdTime.localeCompare(b.createdTime));
      }
      const size = Math.min(Number(url.searchParams.get('pageSize') ?? 100) || 100, 1000);
      const start = Number(url.searchParams.get('pageToken') ?? 0);
      const page = found.slice(start, start + size);
      const out: Record<string, unknown> = { files: page.map((f) => project(f, fields)) };
      if (start + size < found.length) out.nextPageToken = String(start + size);
      return sendJson(res, 200, out);
    }
    if (req.method === 'GET' && id && !upload) {
      if (!file) return sendJson(res, 404, driveError(404, 'notFound', `File not found: ${id}.`));
      if (url.searchParams.get('alt') === 'media') return sendBytes(res, 200, file.content, 'application/octet-stream');
      return answerFile(file);
    }
    if ((req.method === 'POST' && path === '/files') || (req.method === 'PATCH' && id)) {
      if (req.method === 'PATCH' && !file) return sendJson(res, 404, driveError(404, 'notFound', `File not found: ${id}.`));
      let meta: Record<string, unknown> | null;
      let content: Buffer | undefined;
      if (upload) {
        if (url.searchParams.get('uploadType') !== 'multipart') return sendJson(res, 400, driveError(400, 'badRequest', 'uploadType'));
        try {
          ({ meta, content } = splitMultipart(body, req.headers['content-type'] ?? ''));
        } catch (err) {
          return sendJson(res, 400, driveError(400, 'badContent', (err as Error).message));
        }
      } else {
        meta = readJson();
        if (!meta) return sendJson(res, 400, driveError(400, 'parseError', 'Parse Error'));
      }
      const problem = propertiesProblem(meta.appProperties);
      if (problem) return sendJson(res, 400, driveError(400, 'invalid', problem));
      if (req.method === 'PATCH' && 'parents' in meta) {
        return sendJson(
          res,
          403,
          driveError(403, 'fieldNotWritable', 'The resource body includes fields which are not directly writable.'),
        );
      }
      const grows = req.method === 'POST' || (content !== undefined && content.length > (file?.content.length ?? 0));
      if (standIn.storageFull && grows) return sendJson(res, 403, QUOTA);
      if (req.method === 'POST') {
        const made = create({
          name: typeof meta.name === 'string' ? meta.name : 'Untitled',
          mimeType: typeof meta.mimeType === 'string' ? meta.mimeType : upload ? 'application/json' : 'application/octet-stream',
          parents: Array.isArray(meta.parents) ? (meta.parents as string[]) : ['root'],
          appProperties: meta.appProperties as Record<string, string> | undefined,
          content,
        });
        return answerFile(made);
      }
      apply(file!, meta);
      if (content !== undefined) file!.content = content;
      return answerFile(file!);
    }
    sendJson(res, 404, driveError(404, 'notFound', 'Not Found'));
  });

  const standIn: DriveStandIn = {
    ...running,
    apiBase: `${running.origin}/drive/v3`,
    uploadBase: `${running.origin}/upload/drive/v3`,
    files,
    storageFull: false,
    delayMs: 0,
    requests: [],
    put: (f) => create({ mimeType: FOLDER, ...f }).id,
    hold: (match) => {
      let arrive!: () => void;
      let release!: () => void;
      const arrived = new Promise<void>((r) => (arrive = r));
      const released = new Promise<void>((r) => (release = r));
      holds.push({ match, arrive, released });
      return { arrived, release };
    },
  };
  return standIn;
}

export const FOLDER_MIME = FOLDER;
