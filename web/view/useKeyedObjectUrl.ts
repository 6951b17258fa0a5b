import { useEffect, useRef, useState } from 'react';

/**
 * An object URL for `blob`, made again only when `key` changes or the blob
 * comes or goes, and revoked when replaced or on unmount. Database reads give
 * new Blob objects for unchanged pictures, so the key (id and byte size)
 * keeps pictures from reloading on every page update.
 */
export function useKeyedObjectUrl(blob: Blob | null | undefined, key: string): string | null {
  const [url, setUrl] = useState<string | null>(null);
  const latest = useRef(blob);
  latest.current = blob;
  const present = !!blob;
  useEffect(() => {
    const b = latest.current;
    if (!b) {
      setUrl(null);
      return;
    }
    const made = URL.createObjectURL(b);
    setUrl(made);
    return () => URL.revokeObjectURL(made);
  }, [key, present]);
  return url;
}
