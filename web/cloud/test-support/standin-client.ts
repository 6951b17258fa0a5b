// A Drive client for the stand-in Drive server with a token already stored,
// as after a sign-in; the secret store is an in-memory map. Used by the
// engine's tests and by the Drive dialogs' test page.
import { createDriveClient } from '../drive-client';
import { tokenText } from '../drive-token';

export const STANDIN_ACCESS = 'standin-access-token';

export function standInClient(apiBase: string, uploadBase: string) {
  const secrets = new Map([['google-drive-token', tokenText({ access: STANDIN_ACCESS, refresh: 'r', expires: 8e15 })]]);
  const client = createDriveClient({
    settings: {
      clientId: 'stand-in',
      clientSecret: 'stand-in',
      authEndpoint: 'http://127.0.0.1:9/auth',
      tokenEndpoint: 'http://127.0.0.1:9/token',
      revokeEndpoint: 'http://127.0.0.1:9/revoke',
      apiBase,
      uploadBase,
    },
    isDesktop: () => true,
    async call<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
      const key = String(args.name);
      if (name === 'secret_get') return (secrets.get(key) ?? null) as T;
      if (name === 'secret_set') return void secrets.set(key, String(args.value)) as T;
      if (name === 'secret_delete') return void secrets.delete(key) as T;
      throw `Command ${name} not found`;
    },
    listen: async () => () => {},
    openBrowser: async () => {},
    storage: () => globalThis.localStorage,
    fetch: (input, init) => fetch(input, init),
    now: () => Date.now(),
    randomBytes: (n) => crypto.getRandomValues(new Uint8Array(n)),
    uuid: () => crypto.randomUUID(),
  });
  return { client, secrets };
}
