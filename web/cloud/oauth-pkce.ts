// The pure half of the sign-in: PKCE verifier and challenge, the state, the
// consent address and reading the redirect the loopback listener caught.
import { DRIVE_SCOPE, type DriveSettings } from './drive-settings';
import { SIGN_IN_CANCELLED, SIGN_IN_TIMEOUT, SIGN_IN_UNVERIFIED } from './drive-errors';

/** Base64 with the URL-safe alphabet ("-", "_") and no trailing "=". */
export function base64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** The S256 challenge of a verifier: base64Url of SHA-256 of its UTF-8 bytes. */
export async function pkceChallenge(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

/** The consent page's address, its nine parameters in Google's documented order. */
export function consentUrl(settings: DriveSettings, redirectUri: string, challenge: string, state: string): string {
  const params = new URLSearchParams([
    ['client_id', settings.clientId],
    ['redirect_uri', redirectUri],
    ['response_type', 'code'],
    ['scope', DRIVE_SCOPE],
    ['code_challenge', challenge],
    ['code_challenge_method', 'S256'],
    ['state', state],
    ['access_type', 'offline'],
    ['prompt', 'consent'],
  ]);
  return `${settings.authEndpoint}?${params}`;
}

export type RedirectResult = { code: string } | { error: string };

/**
 * Reads the listener's "oauth-code" payload: "timeout", or the redirect's
 * request target. An error parameter wins over a wrong state.
 */
export function readRedirect(payload: unknown, state: string): RedirectResult {
  if (payload === 'timeout') return { error: SIGN_IN_TIMEOUT };
  const target = typeof payload === 'string' ? payload : '';
  const q = target.indexOf('?');
  const params = new URLSearchParams(q < 0 ? '' : target.slice(q + 1));
  if (params.get('error')) return { error: SIGN_IN_CANCELLED };
  if (params.get('state') !== state) return { error: SIGN_IN_UNVERIFIED };
  return { code: params.get('code') ?? '' };
}
