// The token set as the secret store keeps it: JSON text with the keys
// access, refresh and expires, in that order. `expires` is when the access
// token counts as expired, a minute before Google says, so a request never
// sets out with a token about to lapse.

export interface DriveToken {
  access: string;
  refresh: string;
  /** Milliseconds since the Unix epoch. */
  expires: number;
}

/** Seconds taken off Google's expires_in. */
export const EXPIRY_MARGIN_S = 60;

/**
 * The token from a token endpoint answer received at `now`: a missing
 * refresh token keeps the stored one.
 */
export function tokenFromAnswer(answer: Record<string, unknown>, stored: DriveToken | null, now: number): DriveToken {
  const refresh = typeof answer.refresh_token === 'string' ? answer.refresh_token : (stored?.refresh ?? '');
  const expiresIn = Number(answer.expires_in);
  return {
    access: typeof answer.access_token === 'string' ? answer.access_token : '',
    refresh,
    expires: now + ((Number.isFinite(expiresIn) ? expiresIn : 0) - EXPIRY_MARGIN_S) * 1000,
  };
}

/** The secret's text, keys in their fixed order. */
export function tokenText(token: DriveToken): string {
  return JSON.stringify({ access: token.access, refresh: token.refresh, expires: token.expires });
}

/** The stored text read back; empty or unreadable text gives null. */
export function parseToken(text: unknown): DriveToken | null {
  if (typeof text !== 'string' || text === '') return null;
  try {
    const v = JSON.parse(text) as Partial<DriveToken> | null;
    if (typeof v !== 'object' || v === null) return null;
    return {
      access: typeof v.access === 'string' ? v.access : '',
      refresh: typeof v.refresh === 'string' ? v.refresh : '',
      expires: typeof v.expires === 'number' ? v.expires : 0,
    };
  } catch {
    return null;
  }
}

/** True while the access token may still be used at `now`. */
export function isTokenFresh(token: DriveToken, now: number): boolean {
  return token.expires > now;
}
