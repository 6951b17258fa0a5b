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
 * The body as text, decoded piece by piece as it arrives: a large answer
 * comes in many small pieces, and decoding each while the next is on its
 * way costs far less than decoding the whole at the end.
 */
async function readText(response: Response): Promise<string> {
  if (!response.body) return '';
  // A file's leading byte-order mark is part of its text and stays.
  const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
  const parts: string[] = [];
  const reader = response.body.getReader();
  for (let piece = await reader.read(); !piece.done; piece = await reader.read()) {
    parts.push(decoder.decode(piece.value, { stream: true }));
  }
  parts.push(decoder.decode());
  return parts.join('');
}

async function post<T>(name: string, args: CommandArgs | undefined, headers: Record<string, string>): Promise<T> {
  let body: BodyInit;
  const sent: Record<string, string> = { ...headers };
  if (isBytes(args)) {
    // The bytes themselves, not a Blob: WebKitGTK 2.50's web process
    // crashes sending a Blob body to a custom-scheme (ipc:) request.
    body = args instanceof Uint8Array ? (args as Uint8Array<ArrayBuffer>) : new Uint8Array(args);
    sent['Content-Type'] = 'application/octet-stream';
  } else {
    body = JSON.stringify(args ?? {});
    sent['Content-Type'] = 'application/json';
  }
  let response: Response;
  try {
    response = await fetch(CHANNEL + encodeURIComponent(name), { method: 'POST', body, headers: sent });
  } catch (err) {
    throw `Could not reach the application: ${err instanceof Error ? err.message : String(err)}`;
  }
  // A plain text answer is the value itself: no escaping on the way, no
  // parse of what may be hundreds of MiB here.
  if (response.ok && isPlainText(response)) return (await readText(response)) as T;
  const text = await response.text();
  let value: unknown = null;
  if (text !== '') {
    try {
      value = JSON.parse(text);
    } catch {
      value = text;
    }
  }
  if (!response.ok) throw typeof value === 'string' ? value : JSON.stringify(value);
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
