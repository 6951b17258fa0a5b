import { useKeyedObjectUrl } from './useKeyedObjectUrl';

const blobIds = new WeakMap<Blob, number>();
let lastBlobId = 0;

/** A key that changes exactly when the blob object does. */
function identityOf(blob: Blob | null | undefined): string {
  if (!blob) return '';
  let id = blobIds.get(blob);
  if (id === undefined) {
    id = ++lastBlobId;
    blobIds.set(blob, id);
  }
  return String(id);
}

/**
 * An object URL for `blob`, made anew whenever the blob object changes; the
 * previous one is revoked then, and the last one on unmount. None for none.
 */
export function useObjectUrl(blob: Blob | null | undefined): string | null {
  return useKeyedObjectUrl(blob, identityOf(blob));
}
