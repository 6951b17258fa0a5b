import { useEffect, useState } from 'react';

/**
 * An object URL for `blob`, made anew whenever the blob object changes; the
 * previous one is revoked then, and the last one on unmount. None for none.
 */
export function useObjectUrl(blob: Blob | null | undefined): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    if (!blob) {
      setUrl(null);
      return;
    }
    const made = URL.createObjectURL(blob);
    setUrl(made);
    return () => URL.revokeObjectURL(made);
  }, [blob]);
  return blob ? url : null;
}
