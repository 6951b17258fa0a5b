// One computer for the Drive tests of the real app: a private home with a
// Secret Service on a bus of its own (so two profiles can run side by side,
// each its own app instance and keyring) and a system browser that writes
// down each address it is given and follows the consent page's redirect, as
// a browser would.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { vi } from 'vitest';
import { makeHome } from './desktop-harness';
import type { DriveStandIn } from '../standins/drive-standin';
import type { OAuthStandIn } from '../standins/oauth-standin';

export const DRIVE_TEST_BINARY = resolve('build/native/quillet-drive-test');
/** The made-up client of the Drive test web build (config/drive-settings.ts). */
export const CLIENT = { clientId: 'quillet-drive-test-client', clientSecret: 'quillet-drive-test-secret' };

export interface DriveProfile {
  home: ReturnType<typeof makeHome>;
  /** The addresses the system browser was asked to open, in order. */
  opened(): string[];
  /** Ends the keyring and the bus, and removes the home. */
  remove(): void;
}

/** The stand-in endpoints as the test build's hooks take them. */
export function standInEndpoints(oauth: OAuthStandIn, drive: DriveStandIn) {
  return {
    authEndpoint: oauth.authEndpoint,
    tokenEndpoint: oauth.tokenEndpoint,
    revokeEndpoint: oauth.revokeEndpoint,
    apiBase: drive.apiBase,
    uploadBase: drive.uploadBase,
  };
}

function installBrowser(home: ReturnType<typeof makeHome>): string {
  const recorded = join(home.dir, 'opened.log');
  const script = join(home.dir, 'browser.mjs');
  writeFileSync(
    script,
    `import { appendFileSync } from 'node:fs';
const url = process.argv[2];
appendFileSync(${JSON.stringify(recorded)}, url + '\\n');
if (new URL(url).hostname === '127.0.0.1') await fetch(url).then((r) => r.text()).catch(() => {});
`,
  );
  chmodSync(script, 0o755);
  const apps = join(home.env.XDG_DATA_HOME!, 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, 'standin-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=${process.execPath} ${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  mkdirSync(home.env.XDG_CONFIG_HOME!, { recursive: true });
  writeFileSync(
    join(home.env.XDG_CONFIG_HOME!, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=standin-browser.desktop\nx-scheme-handler/https=standin-browser.desktop\n',
  );
  return recorded;
}

/**
 * A Secret Service with an unlocked keyring on a bus of the profile's own,
 * so a keyring daemon that an earlier test woke on the shared bus (without a
 * login collection) is never the one the app talks to.
 */
async function startKeyring(home: ReturnType<typeof makeHome>): Promise<ChildProcess[]> {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise<string>((ok, fail) => {
    let text = '';
    bus.stdout!.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) ok(text.trim());
    });
    bus.on('exit', () => fail(new Error('the test bus did not start')));
  });
  home.env.DBUS_SESSION_BUS_ADDRESS = address;
  const dir = join(home.dir, 'keyring');
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const child = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env: { ...home.env, XDG_DATA_HOME: dir, XDG_RUNTIME_DIR: dir },
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  child.stdin!.end('quillet-test-keyring');
  // The daemon takes its name and makes the login collection a moment after
  // it starts, later on a busy machine. Ask for the owner first: a call to
  // the service itself would wake another daemon through bus activation.
  const gdbus = (...args: string[]) => spawnSync('gdbus', ['call', '--session', ...args], { encoding: 'utf8', env: home.env });
  const unlocked = () =>
    gdbus(
      '--dest',
      'org.freedesktop.DBus',
      '--object-path',
      '/org/freedesktop/DBus',
      '--method',
      'org.freedesktop.DBus.NameHasOwner',
      'org.freedesktop.secrets',
    ).stdout.includes('true') &&
    gdbus(
      '--dest',
      'org.freedesktop.secrets',
      '--object-path',
      '/org/freedesktop/secrets/collection/login',
      '--method',
      'org.freedesktop.DBus.Properties.Get',
      'org.freedesktop.Secret.Collection',
      'Locked',
    ).stdout.includes('false');
  await vi.waitUntil(unlocked, { timeout: 20_000, interval: 100 }).catch(() => {
    throw new Error('the test keyring never came up');
  });
  return [child, bus];
}

/** A new computer: its home, keyring and system browser. */
export async function makeDriveProfile(): Promise<DriveProfile> {
  const home = makeHome();
  const log = installBrowser(home);
  const keyring = await startKeyring(home);
  return {
    home,
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
    remove: () => {
      for (const child of keyring.reverse()) child.kill();
      home.remove();
    },
  };
}
