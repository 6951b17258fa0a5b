/**
 * The sentence shown for a failure: a non-blank text trimmed (native
 * commands reject with bare sentences), else an error's non-empty message,
 * else `fallback`.
 */
export function errorText(err: unknown, fallback: string): string {
  if (typeof err === 'string' && err.trim() !== '') return err.trim();
  if (err instanceof Error && err.message !== '') return err.message;
  return fallback;
}
