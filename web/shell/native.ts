// The one module that knows how the page reaches the native shell.
//
// Commands travel as POST requests to ipc://localhost/<name>. Byte arrays go
// as the raw body with their text parameters in percent-encoded headers;
// everything else goes as JSON. The shell answers a JSON value, or a large
// text (a file's content) as plain text, or an error status with a JSON
// string that the promise rejects with, bare. Events from
// the shell arrive through the emitter the shell injects at document start
// (window.__quillet), so nothing else in the interface touches either.

type NativeEmitter = {
  listen(event: string, handler: (payload: unknown) => void): () => void;
};

declare global {
  interface Window {
    __quillet?: NativeEmitter;
  }
}

const CHANNEL = 'ipc://localhost/';

/** True inside the desktop application, false in an ordinary browser. */
export function isDesktopApp(): boolean {
  return typeof window !== 'undefined' && window.location.protocol === 'app:' && !!window.__quillet;
}

export type CommandArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

function isBytes(args: unknown): args is Uint8Array | ArrayBuffer {
  return args instanceof Uint8Array || args instanceof ArrayBuffer;
}

/** Percent-encodes header parameters the way the native decoder reads them. */
export function encodeHeaders(params: Record<string, string>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(params)) out[key] = encodeURIComponent(value);
  return out;
}

function isPlainText(response: Response): boolean {
  return (response.headers.get('Content-Type') ?? '').toLowerCase().startsWith('text/plain');
}

/**
 * Bodies and answers larger than this cross the channel in parts of this
 * size, each sent once the one before has been taken: the engine carries a
 * body as one message between its processes, in line with the window's
 * keys, and a message of hundreds of MiB would hold the keys behind it.
 */
export const TRANSFER_PART_BYTES = 4 * 1024 * 1024;
const UPLOAD = 'x-quillet-upload';
const DOWNLOAD = 'x-quillet-download';
const PART = 'x-quillet-part';
const ACCEPT_PARTS = 'x-quillet-accept-parts';

async function send(name: string, body: BodyInit | undefined, headers: Record<string, string>): Promise<Response> {
  try {
    return await fetch(CHANNEL + encodeURIComponent(name), { method: 'POST', body, headers });
  } catch (err) {
    throw `Could not reach the application: ${err instanceof Error ? err.message : String(err)}`;
  }
}

/** Sends a byte body, in parts when it is large; answers the response to the last part, the command's own. */
async function sendBytes(name: string, bytes: Uint8Array<ArrayBuffer>, headers: Record<string, string>): Promise<Response> {
  if (bytes.byteLength <= TRANSFER_PART_BYTES) return send(name, bytes, headers);
  const count = Math.ceil(bytes.byteLength / TRANSFER_PART_BYTES);
  const upload = crypto.randomUUID();
  for (let index = 0; ; index++) {
    const part = bytes.subarray(index * TRANSFER_PART_BYTES, (index + 1) * TRANSFER_PART_BYTES);
    const response = await send(name, part, { ...headers, [UPLOAD]: upload, [PART]: `${index}/${count}` });
    // A part that was not taken ends the call with its sentence; nothing more is sent.
    if (index === count - 1 || !response.ok) return response;
    await response.arrayBuffer();
  }
}

/** A JSON answer's value; a text that is not JSON stands for itself. */
function valueOf(text: string): unknown {
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/** What a refused call rejects with: its sentence, bare. */
const refusal = (value: unknown): string => (typeof value === 'string' ? value : JSON.stringify(value));

/** The answer's bytes as they arrive, the parts after the first fetched one by one when it comes in parts. */
async function* answerBytes(name: string, response: Response): AsyncGenerator<Uint8Array> {
  async function* pieces(from: Response): AsyncGenerator<Uint8Array> {
    if (!from.body) return;
    const reader = from.body.getReader();
    for (let piece = await reader.read(); !piece.done; piece = await reader.read()) yield piece.value;
  }
  yield* pieces(response);
  const download = response.headers.get(DOWNLOAD);
  const count = Number((response.headers.get(PART) ?? '').split('/')[1]);
  if (!download || !(count > 1)) return;
  for (let index = 1; index < count; index++) {
    const part = await send(name, undefined, { [DOWNLOAD]: download, [PART]: `${index}/${count}` });
    if (!part.ok) throw refusal(valueOf(await part.text()));
    yield* pieces(part);
  }
}

/**
 * The answer as text, decoded piece by piece as it arrives: a large answer
 * comes in many small pieces, and decoding each while the next is on its
 * way costs far less than decoding the whole at the end.
 */
async function readText(name: string, response: Response): Promise<string> {
  // A file's leading byte-order mark is part of its text and stays.
  const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
  const parts: string[] = [];
  for await (const piece of answerBytes(name, response)) parts.push(decoder.decode(piece, { stream: true }));
  parts.push(decoder.decode());
  return parts.join('');
}

async function post<T>(name: string, args: CommandArgs | undefined, headers: Record<string, string>): Promise<T> {
  const sent: Record<string, string> = { ...headers, [ACCEPT_PARTS]: '1' };
  let response: Response;
  if (isBytes(args)) {
    // The bytes themselves, not a Blob: WebKitGTK 2.50's web process
    // crashes sending a Blob body to a custom-scheme (ipc:) request.
    sent['Content-Type'] = 'application/octet-stream';
    response = await sendBytes(name, args instanceof Uint8Array ? (args as Uint8Array<ArrayBuffer>) : new Uint8Array(args), sent);
  } else {
    sent['Content-Type'] = 'application/json';
    response = await send(name, JSON.stringify(args ?? {}), sent);
  }
  // A plain text answer is the value itself: no escaping on the way, no
  // parse of what may be hundreds of MiB here.
  const text = await readText(name, response);
  if (response.ok && isPlainText(response)) return text as T;
  const value = valueOf(text);
  if (!response.ok) throw refusal(value);
  return value as T;
}

/**
 * Calls one of the application's native commands by name. Resolves with its
 * answer; rejects with the command's error sentence as a bare string.
 * `headers` are the text parameters of raw-body commands, percent-encoded here.
 */
export function callNativeCommand<T = unknown>(name: string, args?: CommandArgs, headers: Record<string, string> = {}): Promise<T> {
  return post<T>(name, args, encodeHeaders(headers));
}

/** Calls a shell plug-in command by its key ("area:command"). */
export function callPlugin<T = unknown>(key: string, args?: Record<string, unknown>): Promise<T> {
  return post<T>(key, args, {});
}

/**
 * Listens to an app-wide event from the shell ("vl-undo", "oauth-code", …).
 * Returns the function that stops listening. Outside the desktop app no
 * event ever arrives.
 */
export function listenNative(event: string, handler: (payload: unknown) => void): () => void {
  const emitter = typeof window !== 'undefined' ? window.__quillet : undefined;
  if (!emitter) return () => {};
  return emitter.listen(event, handler);
}

/** An app-wide event as its handler receives it. */
export type AppEvent<T = unknown> = { event: string; payload: T };

/**
 * Registers a handler for an app-wide event (the shell checks that the page
 * may listen). Resolves to the function that removes the handler.
 */
export async function listenAppEvent<T = unknown>(event: string, handler: (e: AppEvent<T>) => void): Promise<() => void> {
  if (!isDesktopApp()) return () => {};
  const id = await callPlugin<number>('event:listen', { event });
  const stop = listenNative(event, (payload) => handler({ event, payload: payload as T }));
  return () => {
    stop();
    void callPlugin('event:unlisten', { event, id }).catch(() => {});
  };
}
