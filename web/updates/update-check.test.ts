import { describe, expect, it } from 'vitest';
import { checkForUpdate, SYSTEM_MANAGED_UPDATE_TEXT, updateUnreachableMessage } from './update-check';
import type { UpdateHandle } from './updater-plugin';

const handle = (over: Partial<UpdateHandle> = {}): UpdateHandle => ({
  version: '1.0.10',
  body: 'Fixes',
  rawJson: {},
  downloadAndInstall: async () => {},
  ...over,
});

const UNREACHABLE =
  'Vellora could not reach the update service just now. Please try again in a little while. Your app keeps working as it is.';

describe('checkForUpdate', () => {
  it('answers unsupported outside the desktop app without asking the plug-in', async () => {
    let asked = false;
    const result = await checkForUpdate({ isDesktopApp: () => false, check: async () => ((asked = true), null) });
    expect(result).toEqual({ kind: 'unsupported' });
    expect(asked).toBe(false);
  });

  it.each([
    ['nothing newer', async () => null, { kind: 'current', version: '1.0.9' }],
    [
      'an update without notes',
      async () => handle({ body: undefined }),
      { kind: 'available', version: '1.0.10', notes: '', required: false },
    ],
    [
      'a required update',
      async () => handle({ rawJson: { minimumVersion: '1.0.10' } }),
      { kind: 'available', version: '1.0.10', notes: 'Fixes', required: true },
    ],
    [
      'an unreachable feed',
      async () => Promise.reject('The update service could not be reached: x'),
      { kind: 'error', message: UNREACHABLE },
    ],
    ['a plug-in that cannot load', async () => Promise.reject(new Error('import failed')), { kind: 'error', message: UNREACHABLE }],
    [
      'a copy the system manages',
      async () => Promise.reject(SYSTEM_MANAGED_UPDATE_TEXT),
      { kind: 'error', message: SYSTEM_MANAGED_UPDATE_TEXT },
    ],
  ])('maps %s', async (_name, check, want) => {
    const result = await checkForUpdate({ isDesktopApp: () => true, check });
    expect(result).toMatchObject(want);
  });

  it('says so when the engine is offline', () => {
    expect(updateUnreachableMessage(false)).toBe(
      'You are not connected to the internet, so Vellora cannot check for updates. Connect and try again.',
    );
    expect(updateUnreachableMessage(true)).toBe(UNREACHABLE);
    expect(updateUnreachableMessage(undefined)).toBe(UNREACHABLE);
  });
});
