// The page's side of the shell's plug-in commands: dialogs, the link opener,
// start links and restart. Each answers the shell's own sentence on failure.
import { callPlugin, listenAppEvent } from './native';

export type FileFilter = { name: string; extensions: string[] };

/** The open dialog for one folder. Resolves with its path, or null when cancelled. */
export function pickFolder(title: string): Promise<string | null> {
  return callPlugin<string | null>('dialog:open', { directory: true, multiple: false, title });
}

/**
 * The Save dialog; `defaultPath` may be a bare file name. Resolves with the
 * chosen full path (the filter's extension added when the name lacks it),
 * or null when cancelled.
 */
export function pickSavePath(defaultPath: string, filters: FileFilter[]): Promise<string | null> {
  return callPlugin<string | null>('dialog:save', { defaultPath, filters });
}

/** Shows the item at `path` in the file manager. */
export async function revealInFileManager(path: string): Promise<void> {
  await callPlugin('opener:reveal_item_in_dir', { path });
}

/** Opens a web, mail or phone address with the system's handler. */
export async function openInSystemBrowser(url: string): Promise<void> {
  await callPlugin('opener:open_url', { url });
}

/** The links the app was started with ("quillet://…"), or null. */
export function startLinks(): Promise<string[] | null> {
  return callPlugin<string[] | null>('deep-link:get_current');
}

/** Calls `handler` with each list of links the running app is asked to open. */
export function onOpenLinks(handler: (urls: string[]) => void): Promise<() => void> {
  return listenAppEvent<string[]>('deep-link://new-url', (e) => handler(Array.isArray(e.payload) ? e.payload : []));
}

/** Restarts the application (after an update). */
export async function restartApp(): Promise<void> {
  await callPlugin('process:restart');
}
