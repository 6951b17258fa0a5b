// Asking the updater whether the feed offers a newer version, turned into
// the one result the Update dialog shows. Whether the offer is newer is the
// plug-in's decision; the page's version order only decides "required".
import { isDesktopApp } from '../shell/native';
import { APP_VERSION } from '../shell/product';
import type { UpdateHandle } from './updater-plugin';
import { isRequiredUpdate } from './version';

export type UpdateCheckResult =
  | { kind: 'unsupported' }
  | { kind: 'error'; message: string }
  | { kind: 'current'; version: string }
  | { kind: 'available'; version: string; notes: string; required: boolean; update: UpdateHandle };

/**
 * The plug-in's sentence when this copy cannot replace itself (installed for
 * the whole system). It is shown as it stands instead of the unreachable
 * sentence, since trying again would not help.
 */
export const SYSTEM_MANAGED_UPDATE_TEXT =
  "This copy of Vellora is installed where only the system can change it, so it is updated by the system's package manager. Use it to get the newest version.";

export function updateUnreachableMessage(online: boolean | undefined = globalThis.navigator?.onLine): string {
  if (online === false) {
    return 'You are not connected to the internet, so Vellora cannot check for updates. Connect and try again.';
  }
  return 'Vellora could not reach the update service just now. Please try again in a little while. Your app keeps working as it is.';
}

export interface CheckPorts {
  isDesktopApp: () => boolean;
  /** Loads the plug-in's interface and runs its check. */
  check: () => Promise<UpdateHandle | null>;
}

const defaultPorts: CheckPorts = {
  isDesktopApp,
  check: async () => (await import('./updater-plugin')).check(),
};

/** The result of one check; never rejects. */
export async function checkForUpdate(ports: CheckPorts = defaultPorts): Promise<UpdateCheckResult> {
  if (!ports.isDesktopApp()) return { kind: 'unsupported' };
  try {
    const update = await ports.check();
    if (!update) return { kind: 'current', version: APP_VERSION };
    return {
      kind: 'available',
      version: update.version,
      notes: update.body ?? '',
      required: isRequiredUpdate(update.rawJson, APP_VERSION),
      update,
    };
  } catch (err) {
    if (err === SYSTEM_MANAGED_UPDATE_TEXT) return { kind: 'error', message: SYSTEM_MANAGED_UPDATE_TEXT };
    return { kind: 'error', message: updateUnreachableMessage() };
  }
}
