// Pictures on their way into a page: scaled down and encoded as data URLs
// the picture-in-text node accepts, and data URLs turned back into Blobs.

/** Largest side of a picture put into the text. */
export const TEXT_PICTURE_MAX_SIDE = 900;
/** Data URLs longer than this are encoded again as JPEG at quality 0.85. */
export const MAX_PICTURE_DATA_URL = 600_000;

export const IMAGE_UNREADABLE = 'Could not read image';
export const NOT_A_DATA_URL = 'Not a data URL';

export interface EncodedPicture {
  /** PNG or JPEG data URL. */
  src: string;
  /** Width in pixels. */
  w: number;
  /** Height in pixels. */
  h: number;
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(IMAGE_UNREADABLE));
    img.src = url;
  });
}

/**
 * The picture scaled down to fit `maxSide` pixels on its longer side (never
 * enlarged), as a PNG data URL for PNG and GIF input and JPEG at 0.88 for
 * the rest; JPEG at 0.85 when that is longer than 600,000 characters. JPEG
 * has no transparency, so transparent areas are painted white, the paper a
 * picture is usually placed on, instead of the encoder's black.
 */
export async function imageToDataUrl(blob: Blob, maxSide = TEXT_PICTURE_MAX_SIDE): Promise<EncodedPicture> {
  const url = URL.createObjectURL(blob);
  try {
    let img: HTMLImageElement;
    try {
      img = await loadImage(url);
    } catch {
      throw new Error(IMAGE_UNREADABLE);
    }
    const nw = img.naturalWidth;
    const nh = img.naturalHeight;
    if (!nw || !nh) throw new Error(IMAGE_UNREADABLE);
    const factor = Math.min(1, maxSide / Math.max(nw, nh));
    const w = Math.max(1, Math.round(nw * factor));
    const h = Math.max(1, Math.round(nh * factor));
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error(IMAGE_UNREADABLE);
    ctx.drawImage(img, 0, 0, w, h);
    const lossless = blob.type === 'image/png' || blob.type === 'image/gif';
    let src = lossless ? canvas.toDataURL('image/png') : jpegDataUrl(canvas, ctx, img, w, h, 0.88);
    if (src.length > MAX_PICTURE_DATA_URL) src = jpegDataUrl(canvas, ctx, img, w, h, 0.85);
    return { src, w, h };
  } finally {
    URL.revokeObjectURL(url);
  }
}

function jpegDataUrl(
  canvas: HTMLCanvasElement,
  ctx: CanvasRenderingContext2D,
  img: HTMLImageElement,
  w: number,
  h: number,
  quality: number,
): string {
  ctx.save();
  ctx.globalCompositeOperation = 'source-over';
  ctx.clearRect(0, 0, w, h);
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, w, h);
  ctx.drawImage(img, 0, 0, w, h);
  ctx.restore();
  return canvas.toDataURL('image/jpeg', quality);
}

const DATA_URL = /^data:([^;,]+)(;base64)?,([\s\S]*)$/;

function percentDecode(data: string): Uint8Array {
  const out: number[] = [];
  const utf8 = new TextEncoder();
  for (let i = 0; i < data.length;) {
    const ch = data[i];
    if (ch === '%' && /^[0-9a-fA-F]{2}$/.test(data.slice(i + 1, i + 3))) {
      out.push(parseInt(data.slice(i + 1, i + 3), 16));
      i += 3;
    } else {
      const cp = data.codePointAt(i)!;
      const s = String.fromCodePoint(cp);
      for (const b of utf8.encode(s)) out.push(b);
      i += s.length;
    }
  }
  return new Uint8Array(out);
}

function base64Decode(data: string): Uint8Array {
  const clean = data.replace(/[\s]/g, '');
  const bin = atob(clean);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

/** The bytes a data URL carries as a Blob typed with its media type; fails with "Not a data URL". */
export function dataUrlToBlob(text: string): Blob {
  const match = typeof text === 'string' ? DATA_URL.exec(text) : null;
  if (!match) throw new Error(NOT_A_DATA_URL);
  const [, type, base64, data] = match;
  let bytes: Uint8Array;
  try {
    bytes = base64 ? base64Decode(data) : percentDecode(data);
  } catch {
    throw new Error(NOT_A_DATA_URL);
  }
  return new Blob([bytes as BlobPart], { type });
}
