import { describe, expect, it } from 'vitest';
import { base64Url, consentUrl, pkceChallenge, readRedirect } from './oauth-pkce';
import { GOOGLE_ENDPOINTS } from './drive-settings';

// RFC 7636, appendix B.
const RFC_BYTES = [
  116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186, 22, 212, 37, 77, 105, 214, 191, 240, 91, 88, 5, 88, 83, 132,
  141, 121,
];
const RFC_VERIFIER = 'dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk';

describe('base64Url', () => {
  it.each([
    [[], ''],
    [[0xfb], '-w'],
    [[0xff, 0xff], '__8'],
    [[0xfb, 0xff, 0xbf], '-_-_'],
    [RFC_BYTES, RFC_VERIFIER],
  ])('encodes %j as %s', (bytes, text) => {
    expect(base64Url(new Uint8Array(bytes))).toBe(text);
  });

  it('gives the lengths of verifier and state with no padding', () => {
    const verifier = base64Url(new Uint8Array(48).fill(0xfe));
    const state = base64Url(new Uint8Array(16).fill(0xfe));
    expect(verifier).toHaveLength(64);
    expect(state).toHaveLength(22);
    expect(verifier + state).toMatch(/^[A-Za-z0-9_-]+$/);
  });
});

describe('pkceChallenge', () => {
  it('is the S256 challenge of the published example verifier', async () => {
    const challenge = await pkceChallenge(RFC_VERIFIER);
    expect(challenge).toBe('E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM');
    expect(challenge).toHaveLength(43);
  });
});

describe('consentUrl', () => {
  it('carries exactly the nine parameters in order, the scope blank as "+"', () => {
    const url = consentUrl(
      { clientId: 'id-1.apps', clientSecret: 'never-here', ...GOOGLE_ENDPOINTS },
      'http://127.0.0.1:4711',
      'CHAL',
      'ST_-',
    );
    expect(url).toBe(
      'https://accounts.google.com/o/oauth2/v2/auth?client_id=id-1.apps&redirect_uri=http%3A%2F%2F127.0.0.1%3A4711' +
        '&response_type=code&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fdrive.file+openid&code_challenge=CHAL' +
        '&code_challenge_method=S256&state=ST_-&access_type=offline&prompt=consent',
    );
    expect(url).not.toContain('never-here');
  });
});

describe('readRedirect', () => {
  it.each([
    ['timeout', { error: 'Sign-in took too long. Please try again.' }],
    ['/?state=S&code=4%2Fabc', { code: '4/abc' }],
    ['/?code=c&state=S&scope=x', { code: 'c' }],
    ['/?state=S', { code: '' }],
    ['/?error=access_denied&state=S', { error: 'Google sign-in was cancelled.' }],
    ['/?error=access_denied&state=OTHER', { error: 'Google sign-in was cancelled.' }],
    ['/?error=&state=S&code=c', { code: 'c' }],
    ['/?code=c&state=OTHER', { error: 'Google sign-in could not be verified. Please try again.' }],
    ['/?code=c', { error: 'Google sign-in could not be verified. Please try again.' }],
    ['/code=c', { error: 'Google sign-in could not be verified. Please try again.' }],
  ])('reads %s', (payload, result) => {
    expect(readRedirect(payload, 'S')).toEqual(result);
  });
});
