import { describe, expect, it, vi } from 'vitest';
import { coverPictureProblem, coverTitleSize, joinLines, PICTURE_TOO_LARGE, WRONG_PICTURE_TYPE } from './cover-rules';
import { prepareCoverImage } from './cover-picture';

describe('cover title size', () => {
  it.each([
    [0, 'clamp(34px, 6vw, 54px)'],
    [14, 'clamp(34px, 6vw, 54px)'],
    [15, 'clamp(28px, 4.6vw, 40px)'],
    [30, 'clamp(28px, 4.6vw, 40px)'],
    [31, 'clamp(22px, 3.6vw, 30px)'],
    [60, 'clamp(22px, 3.6vw, 30px)'],
    [61, 'clamp(18px, 3vw, 24px)'],
  ])('%i characters: %s', (length, size) => {
    expect(coverTitleSize(length)).toBe(size);
  });
});

describe('one-line fields', () => {
  it.each([
    ['Ann\nLee', 'Ann Lee'],
    ['Ann\r\n\r\nLee\rSmith', 'Ann Lee Smith'],
    ['\nAnn\n', ' Ann '],
    ['Ann  Lee', 'Ann  Lee'],
  ])('%j becomes %j', (typed, shown) => {
    expect(joinLines(typed)).toBe(shown);
  });
});

/** A picture that claims `size` bytes without holding them. */
function pictureOf(type: string, size: number): Blob {
  const blob = new Blob(['x'], { type });
  Object.defineProperty(blob, 'size', { value: size });
  return blob;
}

describe('cover picture intake', () => {
  const sized = (type: string, size: number) => ({ type, size });
  it.each([
    ['image/jpeg', 26_214_400, null],
    ['image/png', 1, null],
    ['image/webp', 10, null],
    ['image/jpeg', 26_214_401, PICTURE_TOO_LARGE],
    ['image/gif', 10, WRONG_PICTURE_TYPE],
    ['image/gif', 26_214_401, WRONG_PICTURE_TYPE],
    ['image/JPEG', 10, WRONG_PICTURE_TYPE],
    ['', 10, WRONG_PICTURE_TYPE],
  ])('%j of %i bytes: %j', (type, size, problem) => {
    expect(coverPictureProblem(sized(type, size))).toBe(problem);
  });

  it('asks for 640 pixels on the longer side and stores the encoded bytes', async () => {
    const encode = vi.fn(async () => ({ src: 'data:image/jpeg;base64,/9j/', w: 640, h: 480 }));
    const blob = await prepareCoverImage(pictureOf('image/jpeg', 26_214_400), encode);
    expect(encode).toHaveBeenCalledWith(expect.any(Blob), 640);
    expect(blob.type).toBe('image/jpeg');
    expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual([0xff, 0xd8, 0xff]);
  });

  it('refuses one byte more before decoding, and passes a decoding failure on', async () => {
    const encode = vi.fn(async () => {
      throw new Error('Could not read image');
    });
    await expect(prepareCoverImage(pictureOf('image/png', 26_214_401), encode)).rejects.toThrow(PICTURE_TOO_LARGE);
    expect(encode).not.toHaveBeenCalled();
    await expect(prepareCoverImage(new Blob(['x'], { type: 'image/png' }), encode)).rejects.toThrow('Could not read image');
  });
});
