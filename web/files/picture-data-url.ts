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

// btoa takes a "binary string"; building it in slices keeps the argument
// list of String.fromCharCode well under the engines' limits.
const SLICE = 0x8000;

/** Standard Base64 (RFC 4648, padded, no line breaks) of `bytes`. */
export function base64Of(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += SLICE) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + SLICE) as unknown as number[]);
  }
  return btoa(binary);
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
  let binary: string;
  try {
    binary = atob(url.slice(comma + 1));
  } catch {
    throw new Error(PICTURE_DAMAGED);
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Blob([bytes], { type });
}
