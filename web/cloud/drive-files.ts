// The pure rules of the Drive files the app writes: their names, their app
// properties, the queries that find them and the multipart upload body.

/** Drive's limit on one app property: key plus value, in UTF-8 bytes. */
export const MAX_APP_PROPERTY_BYTES = 124;

// eslint-disable-next-line no-control-regex -- control characters are among the refused ones
const NAME_BAD = /[\\/:*?"<>|\u0000-\u001f]/g;

/**
 * The Drive file name for a notebook title (".diary" added): at most 100
 * UTF-16 units, never ending in half of a character beyond the first plane.
 */
export function driveFileName(title: string): string {
  let cleaned = title.replace(NAME_BAD, '_').trim().slice(0, 100);
  if (/[\ud800-\udbff]$/.test(cleaned)) cleaned = cleaned.slice(0, -1);
  return `${cleaned === '' ? 'Notebook' : cleaned}.diary`;
}

const utf8Length = (s: string) => new TextEncoder().encode(s).length;

/**
 * Cuts a property value, on a code-point boundary, so that key and value fit
 * Drive's 124 bytes; Drive refuses the whole request otherwise, and a long
 * or emoji-heavy title would make every upload of that notebook fail.
 */
export function fitAppProperty(key: string, value: string): string {
  let budget = MAX_APP_PROPERTY_BYTES - utf8Length(key);
  if (utf8Length(value) <= budget) return value;
  let out = '';
  for (const ch of value) {
    const n = utf8Length(ch);
    if (n > budget) break;
    budget -= n;
    out += ch;
  }
  return out;
}

/** Every value of `props` cut to fit with its key. */
export function fitAppProperties(props: Record<string, string>): Record<string, string> {
  return Object.fromEntries(Object.entries(props).map(([k, v]) => [k, fitAppProperty(k, String(v))]));
}

/** Drive query for untrashed folders of exactly this name. */
export function folderQuery(name: string): string {
  return `name='${name.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}' and mimeType='application/vnd.google-apps.folder' and trashed=false`;
}

/** Drive query for the untrashed files inside a folder. */
export function childrenQuery(folderId: string): string {
  return `'${folderId.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}' in parents and trashed=false`;
}

/**
 * The multipart/related body of an upload: the metadata part, then the
 * backup's bytes, then the closing boundary with nothing after it.
 */
export async function multipartBody(metadata: unknown, backup: Uint8Array | Blob, boundary: string): Promise<Uint8Array> {
  const enc = new TextEncoder();
  const head = enc.encode(
    `--${boundary}\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n${JSON.stringify(metadata)}` +
      `\r\n--${boundary}\r\nContent-Type: application/json\r\n\r\n`,
  );
  const bytes = backup instanceof Blob ? new Uint8Array(await backup.arrayBuffer()) : backup;
  const tail = enc.encode(`\r\n--${boundary}--`);
  const out = new Uint8Array(head.length + bytes.length + tail.length);
  out.set(head, 0);
  out.set(bytes, head.length);
  out.set(tail, head.length + bytes.length);
  return out;
}
