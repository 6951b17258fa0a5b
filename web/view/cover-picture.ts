// The cover picture intake: checked, scaled down to 640 pixels on its longer
// side and stored as a Blob of the encoded picture.

import { dataUrlToBlob, imageToDataUrl, type EncodedPicture } from '../editor/picture-data';
import { COVER_PICTURE_MAX_SIDE, coverPictureProblem } from './cover-rules';

export type PictureEncoder = (blob: Blob, maxSide: number) => Promise<EncodedPicture>;

/** The picture to store, or a failure whose message is the sentence to show. */
export async function prepareCoverImage(file: Blob, encode: PictureEncoder = imageToDataUrl): Promise<Blob> {
  const problem = coverPictureProblem(file);
  if (problem) throw new Error(problem);
  const { src } = await encode(file, COVER_PICTURE_MAX_SIDE);
  return dataUrlToBlob(src);
}
