// A stand-in for Google's OAuth 2.0 endpoints for installed applications,
// on 127.0.0.1: the consent page (answered at once, as the test asks), the
// token endpoint (code exchange with PKCE S256, refresh) and revoke. It
// checks what Google checks: the client, a loopback redirect_uri that the
// exchange repeats exactly, the verifier against the challenge, and that
// each code works once.
import { createHash, randomBytes } from 'node:crypto';
import { redirect, sendJson, serve, type Running } from './http';

/** How the next visits of the consent page are answered. */
export type ConsentAnswer = 'approve' | 'deny' | 'foreign-state' | 'no-code' | 'ignore';

interface Grant {
  clientId: string;
  redirectUri: string;
  challenge: string;
  used: boolean;
}

export interface OAuthStandIn extends Running {
  authEndpoint: string;
  tokenEndpoint: string;
  revokeEndpoint: string;
  consent: ConsentAnswer;
  /** expires_in of the access tokens it gives. */
  expiresIn: number;
  /** Every consent address it was sent to, whole. */
  consentUrls: string[];
  /** The token endpoint's requests, as form parameters in order. */
  tokenRequests: [string, string][][];
  revoked: string[];
  /** True for an access token it gave and has not revoked. */
  isValidAccessToken(token: string): boolean;
}

const b64url = (buf: Buffer) => buf.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

export function isLoopbackRedirect(uri: string): boolean {
  return /^http:\/\/127\.0\.0\.1:\d{1,5}$/.test(uri);
}

export async function startOAuthStandIn(client: { clientId: string; clientSecret: string }): Promise<OAuthStandIn> {
  const grants = new Map<string, Grant>();
  const refreshTokens = new Map<string, Set<string>>(); // refresh → its access tokens
  const access = new Set<string>();
  let counter = 0;

  const issue = (refresh: string): string => {
    const token = `ya29.standin-${++counter}-${b64url(randomBytes(12))}`;
    access.add(token);
    refreshTokens.get(refresh)!.add(token);
    return token;
  };

  const running = await serve((req, url, body, res) => {
    if (req.method === 'GET' && url.pathname === '/o/oauth2/v2/auth') {
      standIn.consentUrls.push(`${standIn.origin}${req.url}`);
      const q = url.searchParams;
      const redirectUri = q.get('redirect_uri') ?? '';
      const problems = [
        q.get('client_id') !== client.clientId && 'client_id',
        !isLoopbackRedirect(redirectUri) && 'redirect_uri',
        q.get('response_type') !== 'code' && 'response_type',
        q.get('code_challenge_method') !== 'S256' && 'code_challenge_method',
        !/^[A-Za-z0-9_-]{43}$/.test(q.get('code_challenge') ?? '') && 'code_challenge',
        !q.get('state') && 'state',
      ].filter(Boolean);
      if (problems.length) return sendJson(res, 400, { error: 'invalid_request', error_description: problems.join(',') });
      const state = q.get('state')!;
      const back = (params: Record<string, string>) => redirect(res, `${redirectUri}/?${new URLSearchParams(params)}`);
      switch (standIn.consent) {
        case 'deny':
          return back({ error: 'access_denied', state });
        case 'foreign-state':
          return back({ state: `${state}x`, code: 'not-for-you' });
        case 'no-code':
          return back({ state, code: '' });
        case 'ignore':
          res.writeHead(200, { 'Content-Type': 'text/html' });
          return res.end('<p>Waiting for the user.</p>');
        default: {
          const code = `4/standin-${b64url(randomBytes(18))}`;
          grants.set(code, { clientId: client.clientId, redirectUri, challenge: q.get('code_challenge')!, used: false });
          return back({ state, code, scope: q.get('scope') ?? '' });
        }
      }
    }
    if (req.method === 'POST' && (url.pathname === '/token' || url.pathname === '/revoke')) {
      const form = new URLSearchParams(body.toString('utf8'));
      if (url.pathname === '/revoke') {
        const token = form.get('token') ?? '';
        standIn.revoked.push(token);
        const accessTokens = refreshTokens.get(token);
        if (!accessTokens) return sendJson(res, 400, { error: 'invalid_token', error_description: 'Token expired or revoked' });
        for (const a of accessTokens) access.delete(a);
        refreshTokens.delete(token);
        return sendJson(res, 200, {});
      }
      standIn.tokenRequests.push([...form.entries()]);
      if (form.get('client_id') !== client.clientId || form.get('client_secret') !== client.clientSecret) {
        return sendJson(res, 401, { error: 'invalid_client', error_description: 'Unauthorized' });
      }
      if (form.get('grant_type') === 'authorization_code') {
        const code = form.get('code') ?? '';
        if (!code) return sendJson(res, 400, { error: 'invalid_request', error_description: 'Missing required parameter: code' });
        const grant = grants.get(code);
        const verifier = form.get('code_verifier') ?? '';
        const challenge = b64url(createHash('sha256').update(verifier, 'utf8').digest());
        if (!grant || grant.used) return sendJson(res, 400, { error: 'invalid_grant', error_description: 'Bad Request' });
        grant.used = true;
        if (form.get('redirect_uri') !== grant.redirectUri) {
          return sendJson(res, 400, { error: 'redirect_uri_mismatch', error_description: 'Bad Request' });
        }
        if (challenge !== grant.challenge) {
          return sendJson(res, 400, { error: 'invalid_grant', error_description: 'Invalid code verifier.' });
        }
        const refresh = `1//standin-${b64url(randomBytes(18))}`;
        refreshTokens.set(refresh, new Set());
        return sendJson(res, 200, {
          access_token: issue(refresh),
          expires_in: standIn.expiresIn,
          refresh_token: refresh,
          scope: 'https://www.googleapis.com/auth/drive.file openid',
          token_type: 'Bearer',
          id_token: 'header.payload.signature',
        });
      }
      if (form.get('grant_type') === 'refresh_token') {
        const refresh = form.get('refresh_token') ?? '';
        if (!refreshTokens.has(refresh)) {
          return sendJson(res, 400, { error: 'invalid_grant', error_description: 'Token has been expired or revoked.' });
        }
        // Like Google, a refresh gives no new refresh token.
        return sendJson(res, 200, { access_token: issue(refresh), expires_in: standIn.expiresIn, token_type: 'Bearer' });
      }
      return sendJson(res, 400, { error: 'unsupported_grant_type', error_description: 'Invalid grant_type' });
    }
    sendJson(res, 404, { error: 'not_found' });
  });

  const standIn: OAuthStandIn = {
    ...running,
    authEndpoint: `${running.origin}/o/oauth2/v2/auth`,
    tokenEndpoint: `${running.origin}/token`,
    revokeEndpoint: `${running.origin}/revoke`,
    consent: 'approve',
    expiresIn: 3599,
    consentUrls: [],
    tokenRequests: [],
    revoked: [],
    isValidAccessToken: (token) => access.has(token),
  };
  return standIn;
}
