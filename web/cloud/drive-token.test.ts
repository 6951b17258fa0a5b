import { describe, expect, it } from 'vitest';
import { isTokenFresh, parseToken, tokenFromAnswer, tokenText } from './drive-token';

const NOW = 1_700_000_000_000;

describe('tokenFromAnswer', () => {
  it('counts the token expired a minute before Google does', () => {
    const t = tokenFromAnswer({ access_token: 'a', refresh_token: 'r', expires_in: 3599, scope: 'x' }, null, NOW);
    expect(t).toEqual({ access: 'a', refresh: 'r', expires: NOW + 3539_000 });
    expect(isTokenFresh(t, NOW + 3538_999)).toBe(true);
    expect(isTokenFresh(t, NOW + 3539_000)).toBe(false);
  });

  it('keeps the stored refresh token when the answer has none, else empty text', () => {
    const stored = { access: 'old', refresh: 'keep-me', expires: 0 };
    expect(tokenFromAnswer({ access_token: 'b', expires_in: 60 }, stored, NOW)).toEqual({
      access: 'b',
      refresh: 'keep-me',
      expires: NOW,
    });
    expect(tokenFromAnswer({ access_token: 'b', expires_in: 60 }, null, NOW).refresh).toBe('');
  });
});

describe('token text', () => {
  it('writes the keys access, refresh, expires in that order and reads them back', () => {
    const text = tokenText({ expires: 5, refresh: 'r', access: 'a' } as never);
    expect(text).toBe('{"access":"a","refresh":"r","expires":5}');
    expect(parseToken(text)).toEqual({ access: 'a', refresh: 'r', expires: 5 });
  });

  it.each([[null], [''], ['not json'], ['null'], ['42']])('reads %j as no token', (text) => {
    expect(parseToken(text)).toBeNull();
  });
});
