import { describe, expect, it } from 'vitest';
import { compareVersions, isRequiredUpdate, parseVersion } from './version';

describe('compareVersions', () => {
  it.each([
    ['1.0.10', '1.0.9', 1],
    ['1.10', '1.9', 1],
    ['v1.2', '1.2.0', 0],
    ['  V1.0 ', '1', 0],
    ['2', '1.9.9', 1],
    ['1.x', '1.0', 0],
    ['1.2.0-beta', '1.2.0', -1],
    ['1.2.0-beta.2', '1.2.0-beta.10', -1],
    ['1.2.0-alpha', '1.2.0-1', 1],
    ['1.2.0-rc', '1.2.0-rc.1', -1],
    ['1.0.0-Beta', '1.0.0-alpha', -1],
    ['1.0.0-01', '1.0.0-1', 0],
    ['1.0.0-beta-2', '1.0.0-beta', 1],
    ['1.0.0-', '1.0.0', -1],
    ['1.0.0+build.7', '1.0.0', 0],
    ['1.0.0+x-y', '1.0.0', 0],
    ['1.0.0-rc.1+b', '1.0.0-rc.1', 0],
    ['', '0.0', 0],
    ['garbage', '0.0.1', -1],
    ['1. 2', '1.2', 0],
  ])('%j against %j is %i, and the reverse its opposite', (a, b, want) => {
    expect(compareVersions(a, b)).toBe(want);
    expect(compareVersions(b, a)).toBe(-want || 0);
  });

  it('parses the core and the prerelease apart', () => {
    expect(parseVersion(' v1.2.3-rc.1-x.7+meta ')).toEqual({ nums: [1, 2, 3], pre: ['rc', '1-x', '7'] });
    expect(parseVersion('3')).toEqual({ nums: [3], pre: null });
  });
});

describe('isRequiredUpdate', () => {
  it.each([
    [{ required: true }, true],
    [{ required: 'true' }, false],
    [{ required: 1 }, false],
    [{ minimumVersion: '1.0.9' }, false],
    [{ minimumVersion: '1.0.10' }, true],
    [{ minimumVersion: '1.1.0-beta' }, true],
    [{ minimumVersion: 2 }, false],
    [null, false],
    ['required', false],
  ])('feed %j on 1.0.9 is required: %s', (feed, want) => {
    expect(isRequiredUpdate(feed, '1.0.9')).toBe(want);
  });
});
