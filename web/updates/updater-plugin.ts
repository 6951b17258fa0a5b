// The page's side of the shell's updater plug-in: the check, and the
// offered update's one-step download and install with its progress events.
import { callPlugin, listenAppEvent } from '../shell/native';

/** What the download reports: its start (with the length when announced), each chunk, its end. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength?: number } }
  | { event: 'Finished' };

/** An update the feed offers, as the plug-in hands it over. */
export interface UpdateHandle {
  version: string;
  body?: string | null;
  rawJson: unknown;
  /** Downloads, verifies and installs; rejects with the plug-in's sentence. */
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
}

interface CheckAnswer {
  id: number;
  version: string;
  body?: string | null;
  rawJson: unknown;
}

const PROGRESS_EVENT = 'updater://download';

/** Asks the plug-in for an update newer than the running version; null when none. */
export async function check(): Promise<UpdateHandle | null> {
  const answer = await callPlugin<CheckAnswer | null>('updater:check');
  if (!answer) return null;
  const { id } = answer;
  return {
    version: answer.version,
    body: answer.body,
    rawJson: answer.rawJson,
    async downloadAndInstall(onEvent) {
      const stop = await listenAppEvent<{ id?: number } & DownloadEvent>(PROGRESS_EVENT, ({ payload }) => {
        if (payload && payload.id === id) onEvent(payload);
      });
      try {
        await callPlugin('updater:download_and_install', { rid: id });
      } finally {
        stop();
      }
    },
  };
}
