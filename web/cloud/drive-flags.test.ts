// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { driveConnected, driveDeleteRemoteEnabled, driveStorageFull, pendingDriveRemovals, queueDriveRemoval } from './drive-flags';

beforeEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('drive flags', () => {
  it.each([
    ['JSON true', 'true', true],
    ['the text "1"', '1', false],
    ['broken JSON', '{', false],
    ['nothing stored', null, false],
  ])('connected and storage-full read %s', (_name, stored, expected) => {
    if (stored !== null) {
      localStorage.setItem('qv:drive:connected', stored);
      localStorage.setItem('qv:drive:storageFull', stored);
    }
    expect(driveConnected()).toBe(expected);
    expect(driveStorageFull()).toBe(expected);
  });

  it.each([
    ['1', true],
    ['true', false],
    ['0', false],
  ])('delete-remote stored as %s reads %s', (stored, expected) => {
    localStorage.setItem('qv:drive:deleteRemote', stored);
    expect(driveDeleteRemoteEnabled()).toBe(expected);
  });

  it('reads false when storage throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(driveConnected()).toBe(false);
    expect(driveDeleteRemoteEnabled()).toBe(false);
  });
});

describe('queueDriveRemoval', () => {
  it('queues nothing while Drive copies are kept', () => {
    queueDriveRemoval('a');
    expect(localStorage.getItem('qv:drive:pendingRemove')).toBeNull();
  });

  it('adds each id once when removal is chosen', () => {
    localStorage.setItem('qv:drive:deleteRemote', '1');
    queueDriveRemoval('a');
    queueDriveRemoval('b');
    queueDriveRemoval('a');
    expect(JSON.parse(localStorage.getItem('qv:drive:pendingRemove')!)).toEqual(['a', 'b']);
  });

  it('treats an unreadable list as empty', () => {
    localStorage.setItem('qv:drive:deleteRemote', '1');
    localStorage.setItem('qv:drive:pendingRemove', '{"not":"a list"}');
    expect(pendingDriveRemovals()).toEqual([]);
    queueDriveRemoval('c');
    expect(pendingDriveRemovals()).toEqual(['c']);
  });

  it('ignores a failed write', () => {
    localStorage.setItem('qv:drive:deleteRemote', '1');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => queueDriveRemoval('d')).not.toThrow();
  });
});
