// The cover's small rules, free of React: how big the title is drawn, how a
// pasted or typed value stays on one line, and which pictures the cover
// takes before any of them is decoded.

/** The CSS font size of the cover title for a title of `length` characters. */
export function coverTitleSize(length: number): string {
  if (length <= 14) return 'clamp(34px, 6vw, 54px)';
  if (length <= 30) return 'clamp(28px, 4.6vw, 40px)';
  if (length <= 60) return 'clamp(22px, 3.6vw, 30px)';
  return 'clamp(18px, 3vw, 24px)';
}

/** The value with every run of carriage returns and line feeds made one blank. */
export function joinLines(text: string): string {
  return text.replace(/[\r\n]+/g, ' ');
}

export const COVER_PICTURE_TYPES = ['image/jpeg', 'image/png', 'image/webp'] as const;
/** 25 MiB; a picture of exactly this size is taken. */
export const MAX_COVER_PICTURE_BYTES = 26_214_400;
/** Longer side of the stored cover picture, in pixels. */
export const COVER_PICTURE_MAX_SIDE = 640;

export const WRONG_PICTURE_TYPE = 'Choose a JPEG, PNG or WebP picture.';
export const PICTURE_TOO_LARGE = 'That picture is too large. Choose one under 25 MB.';
export const PICTURE_UNUSABLE = 'That picture could not be used.';

/** Why the cover cannot take this file, or null when it may be decoded. */
export function coverPictureProblem(file: Pick<Blob, 'type' | 'size'>): string | null {
  if (!(COVER_PICTURE_TYPES as readonly string[]).includes(file.type)) return WRONG_PICTURE_TYPE;
  if (file.size > MAX_COVER_PICTURE_BYTES) return PICTURE_TOO_LARGE;
  return null;
}
