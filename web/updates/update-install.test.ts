import { describe, expect, it } from 'vitest';
import type { DownloadEvent, UpdateHandle } from './updater-plugin';
import {
  downloadPercent,
  installUpdate,
  relaunchApp,
  UpdateError,
  updateFailureText,
  updateStepText,
  type UpdateStep,
} from './update-install';

function handle(events: DownloadEvent[], failure?: unknown): UpdateHandle {
  return {
    version: '1.0.10',
    rawJson: {},
    async downloadAndInstall(onEvent) {
      for (const e of events) onEvent(e);
      if (failure !== undefined) throw failure;
    },
  };
}

async function run(update: UpdateHandle, ports: Partial<Parameters<typeof installUpdate>[2]> = {}) {
  const steps: string[] = [];
  let relaunched = 0;
  const outcome = await installUpdate(update, (s: UpdateStep) => steps.push(updateStepText(s)), {
    saveSafetyCopies: async () => {},
    relaunch: async () => void relaunched++,
    ...ports,
  }).then(
    () => null,
    (e: unknown) => e,
  );
  return { steps, relaunched, outcome };
}

describe('downloadPercent', () => {
  it.each([
    [333, 1000, 33],
    [5, 1000, 1], // 0.5 rounds up
    [1000, 1000, 100],
    [1500, 1000, 100],
    [10, 0, null],
    [0, 1000, 0],
  ])('%i of %i bytes is %s', (received, total, want) => {
    expect(downloadPercent(received, total)).toBe(want);
  });
});

describe('installUpdate', () => {
  it('reports backup, download with percents, install, then restarts', async () => {
    const { steps, relaunched, outcome } = await run(
      handle([
        { event: 'Started', data: { contentLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 333 } },
        { event: 'Progress', data: { chunkLength: 667 } },
        { event: 'Progress', data: { chunkLength: 10 } },
        { event: 'Finished' },
      ]),
    );
    expect(outcome).toBeNull();
    expect(relaunched).toBe(1);
    expect(steps).toEqual([
      'Saving a safety copy of your notebooks…',
      'Downloading the update…',
      'Downloading the update… 33%',
      'Downloading the update… 100%',
      'Downloading the update… 100%',
      'Installing… Vellora will restart.',
      'Installing… Vellora will restart.',
    ]);
  });

  it('shows no percent when the size is not announced', async () => {
    const { steps } = await run(
      handle([
        { event: 'Started', data: { contentLength: null } },
        { event: 'Progress', data: { chunkLength: 50 } },
        { event: 'Progress', data: {} },
      ]),
    );
    expect(steps.filter((s) => s.startsWith('Downloading'))).toEqual(Array(3).fill('Downloading the update…'));
  });

  it('downloads nothing when a safety copy fails', async () => {
    let downloaded = false;
    const update = { ...handle([]), downloadAndInstall: async () => void (downloaded = true) };
    const { outcome, relaunched } = await run(update, {
      saveSafetyCopies: () => Promise.reject('Could not write /d/x.diary: No space left on device (os error 28)'),
    });
    expect(downloaded).toBe(false);
    expect(relaunched).toBe(0);
    expect(outcome).toBeInstanceOf(UpdateError);
    expect(outcome).toMatchObject({ stage: 'backup', detail: 'Could not write /d/x.diary: No space left on device (os error 28)' });
  });

  it('turns a failed download or signature into the install stage, and a failed restart into restart', async () => {
    const failed = await run(handle([], 'The update was signed with a key this version does not trust.'));
    expect(failed.outcome).toMatchObject({ stage: 'install', detail: 'The update was signed with a key this version does not trust.' });
    expect(failed.relaunched).toBe(0);

    await expect(relaunchApp({ restart: () => Promise.reject(new Error('')) })).rejects.toMatchObject({
      stage: 'restart',
      detail: '',
      message: 'The update stopped at: restart',
    });
  });
});

describe('updateFailureText', () => {
  const DETAILS = ' Details: ';
  it.each([
    [
      new UpdateError('restart', 'no process'),
      'The update has been installed, but Vellora could not restart itself. Please close Vellora and open it again to finish. Details: no process',
    ],
    [
      new UpdateError('backup', 'Could not write /x: No space left on device (os error 28)'),
      'The update was not installed, because a safety copy of your notebooks could not be saved. Your notebooks were not changed. Check that the disk has free space, then choose Try again. Details: Could not write /x: No space left on device (os error 28)',
    ],
    [
      new UpdateError('install', 'Could not replace /opt/q/quillet: Read-only file system (os error 30)'),
      'The update was not installed, because Vellora is being run from a place that cannot be changed (a read-only disk or folder). Your notebooks were not changed. Quit Vellora, move the Vellora program into a folder of your own that can be written to, open it from there, and update again. Details: Could not replace /opt/q/quillet: Read-only file system (os error 30)',
    ],
    [new UpdateError('install', ''), 'The update was not installed. Your notebooks were not changed. Please try again.'],
    ['a bare failure', 'The update was not installed. Your notebooks were not changed. Please try again. Details: a bare failure'],
    [new Error('READ-ONLY FILE SYSTEM'), expect.stringContaining('read-only disk or folder')],
  ])('%s', (error, want) => {
    expect(updateFailureText(error)).toEqual(want);
  });

  it('adds no details to an empty detail', () => {
    expect(updateFailureText(new UpdateError('backup', ''))).not.toContain(DETAILS);
  });
});
