import { describe, expect, it } from 'vitest';
import { DriveStorageFullError, driveFailure, isStorageQuotaError, tokenFailure } from './drive-errors';

const quota = { error: { code: 403, errors: [{ domain: 'usageLimits', reason: 'storageQuotaExceeded' }] } };
const rate = { error: { code: 403, errors: [{ reason: 'userRateLimitExceeded' }] } };
const FULL =
  "We couldn't sync your notebook because your Google Drive doesn't have enough available storage. Free up some space in Google Drive and try again.";

describe('driveFailure', () => {
  it.each([
    [401, null, 'Google Drive access expired. Please reconnect.'],
    [401, quota, 'Google Drive access expired. Please reconnect.'],
    [403, quota, FULL],
    [403, { error: { errors: [rate.error.errors[0], { reason: 'storageQuotaExceeded' }] } }, FULL],
    [403, rate, 'Google Drive error (403).'],
    [403, null, 'Google Drive error (403).'],
    [403, { error: { errors: 'storageQuotaExceeded' } }, 'Google Drive error (403).'],
    [403, { error: { reason: 'storageQuotaExceeded' } }, 'Google Drive error (403).'],
    [404, null, 'Google Drive error (404).'],
    [413, quota, 'Google Drive error (413).'],
    [500, quota, 'Google Drive error (500).'],
    [503, { error: 'x' }, 'Google Drive error (503).'],
  ])('maps %i with %j to its sentence', (status, body, sentence) => {
    const err = driveFailure(status, body);
    expect(err.message).toBe(sentence);
    expect(err instanceof DriveStorageFullError).toBe(sentence === FULL);
    if (sentence === FULL) expect(err.name).toBe('DriveStorageFullError');
  });

  it('tells a quota body apart from anything else', () => {
    expect(isStorageQuotaError(quota)).toBe(true);
    for (const body of [null, 'storageQuotaExceeded', {}, { error: null }, { error: { errors: [null, 1] } }]) {
      expect(isStorageQuotaError(body)).toBe(false);
    }
  });
});

describe('tokenFailure', () => {
  it.each([
    [{ error: 'invalid_grant', error_description: 'Bad Request' }, 'Bad Request'],
    [{ error: 'invalid_grant', error_description: '' }, 'invalid_grant'],
    [{ error: 'invalid_client' }, 'invalid_client'],
    [{}, 'Google sign-in failed'],
    [null, 'Google sign-in failed'],
  ])('reads %j as %s', (body, sentence) => {
    expect(tokenFailure(body).message).toBe(sentence);
  });
});
