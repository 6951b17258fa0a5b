// Installing an update in four stages: a safety copy of every notebook, the
// download with its progress, the signed install, and the restart. Each
// failing stage becomes an UpdateError; the dialog shows only
// updateFailureText of it.
import { errorText } from '../shell/errorText';
import type { DownloadEvent, UpdateHandle } from './updater-plugin';

export type UpdateStep = { step: 'backup' } | { step: 'download'; percent: number | null } | { step: 'install' } | { step: 'restart' };

export type UpdateStage = 'backup' | 'install' | 'restart';

export class UpdateError extends Error {
  constructor(
    readonly stage: UpdateStage,
    readonly detail: string,
  ) {
    super(detail || `The update stopped at: ${stage}`);
    this.name = 'UpdateError';
  }
}

const detailOf = (err: unknown) => errorText(err, '');

export function updateStepText(step: UpdateStep): string {
  switch (step.step) {
    case 'backup':
      return 'Saving a safety copy of your notebooks…';
    case 'download':
      return step.percent === null ? 'Downloading the update…' : `Downloading the update… ${step.percent}%`;
    case 'install':
      return 'Installing… Vellora will restart.';
    case 'restart':
      return 'Restarting Vellora…';
  }
}

/** The download's percent: null without an announced length, halves rounded up, never above 100. */
export function downloadPercent(received: number, total: number): number | null {
  if (!(total > 0)) return null;
  return Math.min(100, Math.round((received * 100) / total));
}

export interface InstallPorts {
  saveSafetyCopies: () => Promise<void>;
  relaunch: () => Promise<void>;
}

export interface RelaunchPorts {
  restart: () => Promise<void>;
}

const defaultRelaunch: RelaunchPorts = {
  restart: async () => (await import('../shell/shell-api')).restartApp(),
};

/** Restarts the application; rejects with an UpdateError of stage "restart". */
export async function relaunchApp(ports: RelaunchPorts = defaultRelaunch): Promise<void> {
  try {
    await ports.restart();
  } catch (err) {
    throw new UpdateError('restart', detailOf(err));
  }
}

const defaultInstall: InstallPorts = {
  saveSafetyCopies: async () => (await import('./safety-copies')).saveSafetyCopies(),
  relaunch: () => relaunchApp(),
};

/**
 * Runs the install, reporting each step. Resolves only if the restart
 * returns (normally the process ends first).
 */
export async function installUpdate(
  update: UpdateHandle,
  onStep: (step: UpdateStep) => void,
  ports: InstallPorts = defaultInstall,
): Promise<void> {
  onStep({ step: 'backup' });
  try {
    await ports.saveSafetyCopies();
  } catch (err) {
    throw new UpdateError('backup', detailOf(err));
  }
  let total = 0;
  let received = 0;
  onStep({ step: 'download', percent: null });
  try {
    await update.downloadAndInstall((e: DownloadEvent) => {
      if (e.event === 'Started') {
        total = e.data?.contentLength ?? 0;
      } else if (e.event === 'Progress') {
        received += e.data?.chunkLength ?? 0;
        onStep({ step: 'download', percent: downloadPercent(received, total) });
      } else if (e.event === 'Finished') {
        onStep({ step: 'install' });
      }
    });
  } catch (err) {
    throw new UpdateError('install', detailOf(err));
  }
  onStep({ step: 'install' });
  await ports.relaunch();
}

const READ_ONLY = /read-only file system|os error 30/i;

/** The sentence shown for a failed install, by stage, with the details when there are any. */
export function updateFailureText(error: unknown): string {
  const isUpdateError = error instanceof UpdateError;
  const stage = isUpdateError ? error.stage : 'install';
  const detail = isUpdateError ? error.detail : detailOf(error);
  const suffix = detail ? ` Details: ${detail}` : '';
  if (stage === 'restart') {
    return `The update has been installed, but Vellora could not restart itself. Please close Vellora and open it again to finish.${suffix}`;
  }
  if (stage === 'backup') {
    return `The update was not installed, because a safety copy of your notebooks could not be saved. Your notebooks were not changed. Check that the disk has free space, then choose Try again.${suffix}`;
  }
  if (READ_ONLY.test(detail)) {
    // On Linux the copy to move is the program file itself, not an app bundle.
    return `The update was not installed, because Vellora is being run from a place that cannot be changed (a read-only disk or folder). Your notebooks were not changed. Quit Vellora, move the Vellora program into a folder of your own that can be written to, open it from there, and update again.${suffix}`;
  }
  return `The update was not installed. Your notebooks were not changed. Please try again.${suffix}`;
}
