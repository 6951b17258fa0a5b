// Pictures inside a ".diary" file travel as Base64 data URLs. Only the three
// picture types the application stores are read back, written in exactly
// one form, so a file cannot smuggle in another media type or parameters.

const PICTURE_DATA_URL = /^data:image\/(?:png|jpeg|webp);base64,[A-Za-z0-9+/=]+$/;

/** Said when a picture passes the data URL test but its Base64 does not decode. */
export const PICTURE_DAMAGED = 'A picture in this backup is damaged, so the backup cannot be restored.';

/** True for "data:image/{png,jpeg,webp};base64," and one or more Base64 characters, nothing else. */
export function isPictureDataUrl(value: unknown): value is string {
  return typeof value === 'string' && PICTURE_DATA_URL.test(value);
}

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const ENCODE = new TextEncoder().encode(ALPHABET);
const DECODE = new Int8Array(128).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) DECODE[ALPHABET.charCodeAt(i)] = i;
const EQUALS = 61;
const ascii = new TextDecoder();

// The pictures of a notebook run to megabytes: Base64 is made straight
// from and into bytes, without the "binary string" that btoa and atob take
// and give (an engine that builds and scans those in script, as Node's
// does, spends most of a backup's time there).

/** Standard Base64 (RFC 4648, padded, no line breaks) of `bytes`. */
export function base64Of(bytes: Uint8Array): string {
  const out = new Uint8Array(Math.ceil(bytes.length / 3) * 4);
  const whole = bytes.length - (bytes.length % 3);
  let o = 0;
  let i = 0;
  for (; i < whole; i += 3) {
    const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o++] = ENCODE[n >>> 18];
    out[o++] = ENCODE[(n >>> 12) & 63];
    out[o++] = ENCODE[(n >>> 6) & 63];
    out[o++] = ENCODE[n & 63];
  }
  if (i < bytes.length) {
    const two = i + 1 < bytes.length;
    const n = (bytes[i] << 16) | (two ? bytes[i + 1] << 8 : 0);
    out[o++] = ENCODE[n >>> 18];
    out[o++] = ENCODE[(n >>> 12) & 63];
    out[o++] = two ? ENCODE[(n >>> 6) & 63] : EQUALS;
    out[o++] = EQUALS;
  }
  return ascii.decode(out);
}

function sextet(text: string, at: number): number {
  const code = text.charCodeAt(at);
  return code < 128 ? DECODE[code] : -1;
}

/**
 * The bytes of Base64 text written without white space, decoded as atob
 * decodes it (padding optional, the spare bits of the last character
 * ignored), or null where atob would refuse it or must first drop white
 * space.
 */
export function bytesOfBase64(text: string): Uint8Array<ArrayBuffer> | null {
  let end = text.length;
  if (end % 4 === 0 && end > 0 && text.charCodeAt(end - 1) === EQUALS) {
    end--;
    if (text.charCodeAt(end - 1) === EQUALS) end--;
  }
  if (end % 4 === 1) return null;
  const out = new Uint8Array(new ArrayBuffer((end * 3) >> 2));
  const whole = end - (end % 4);
  let o = 0;
  let i = 0;
  for (; i < whole; i += 4) {
    const a = sextet(text, i);
    const b = sextet(text, i + 1);
    const c = sextet(text, i + 2);
    const d = sextet(text, i + 3);
    if ((a | b | c | d) < 0) return null;
    const n = (a << 18) | (b << 12) | (c << 6) | d;
    out[o++] = n >>> 16;
    out[o++] = (n >>> 8) & 255;
    out[o++] = n & 255;
  }
  if (i < end) {
    const a = sextet(text, i);
    const b = sextet(text, i + 1);
    const c = i + 2 < end ? sextet(text, i + 2) : 0;
    if ((a | b | c) < 0) return null;
    const n = (a << 12) | (b << 6) | c;
    out[o++] = n >>> 10;
    if (i + 2 < end) out[o++] = (n >>> 2) & 255;
  }
  return out;
}

/** "data:{the blob's own type};base64,{its bytes}". Fails with the blob's read error. */
export async function pictureToDataUrl(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  return `data:${blob.type};base64,${base64Of(bytes)}`;
}

/**
 * The picture a data URL that passed `isPictureDataUrl` carries, typed with
 * the URL's media type. Fails with PICTURE_DAMAGED when the Base64 does not
 * decode (a stray "=" inside, or a length that leaves a lone character).
 */
export function dataUrlToPicture(url: string): Blob {
  const comma = url.indexOf(',');
  const type = url.slice(5, url.indexOf(';'));
  const payload = url.slice(comma + 1);
  return new Blob([bytesOfBase64(payload) ?? bytesOfBinary(payload)], { type });
}

// What bytesOfBase64 leaves (white space, or text that does not decode)
// goes to atob itself, so a picture is refused exactly when atob refuses it.
function bytesOfBinary(payload: string): Uint8Array<ArrayBuffer> {
  let binary: string;
  try {
    binary = atob(payload);
  } catch {
    throw new Error(PICTURE_DAMAGED);
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
