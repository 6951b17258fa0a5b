// The web build's Drive settings: the Google client the app signs in as and
// the endpoints it talks to. They come from the environment (or a .env.local
// file beside package.json) under these names and are baked into the build;
// nothing of them is in the repository. The build also writes the origins
// the page will fetch from to ".connect-src" in its output folder, which the
// native build adds to the content security policy, so the policy always
// follows the endpoints the page was built with.
//
// `vite build --mode drive-test` makes the test build instead: its own
// output folder, a made-up client, a policy that lets the page reach stand-in
// servers on 127.0.0.1 at whatever port a test picks, and the test hooks.
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { loadEnv, type Plugin } from 'vite';

const GOOGLE = {
  GOOGLE_AUTH_ENDPOINT: 'https://accounts.google.com/o/oauth2/v2/auth',
  GOOGLE_TOKEN_ENDPOINT: 'https://oauth2.googleapis.com/token',
  GOOGLE_REVOKE_ENDPOINT: 'https://oauth2.googleapis.com/revoke',
  DRIVE_API_BASE: 'https://www.googleapis.com/drive/v3',
  DRIVE_UPLOAD_BASE: 'https://www.googleapis.com/upload/drive/v3',
};

export const DRIVE_TEST_MODE = 'drive-test';
const HOOKS_ID = '/@quillet/drive-test-hooks';
const HOOKS_FILE = resolve(__dirname, '../tests/e2e/support/drive-test-hooks.ts');

function endpoint(name: string, value: string): URL {
  try {
    const url = new URL(value);
    if (url.protocol === 'https:' || (url.protocol === 'http:' && url.hostname === '127.0.0.1')) return url;
  } catch {
    // Reported below.
  }
  throw new Error(`${name} must be an https address (or http on 127.0.0.1), not "${value}"`);
}

/** The settings and connect sources of a build in `mode`, read from `env`. */
export function driveBuildSettings(mode: string, env: Record<string, string | undefined>) {
  if (mode === DRIVE_TEST_MODE) {
    return {
      settings: { clientId: 'quillet-drive-test-client', clientSecret: 'quillet-drive-test-secret' },
      connectSources: ['http://127.0.0.1:*'],
    };
  }
  const pick = (name: keyof typeof GOOGLE) => endpoint(name, env[name] || GOOGLE[name]);
  const urls = {
    authEndpoint: pick('GOOGLE_AUTH_ENDPOINT'),
    tokenEndpoint: pick('GOOGLE_TOKEN_ENDPOINT'),
    revokeEndpoint: pick('GOOGLE_REVOKE_ENDPOINT'),
    apiBase: pick('DRIVE_API_BASE'),
    uploadBase: pick('DRIVE_UPLOAD_BASE'),
  };
  // The consent page opens in the system browser; the page never fetches it.
  const fetched = [urls.tokenEndpoint, urls.revokeEndpoint, urls.apiBase, urls.uploadBase];
  return {
    settings: {
      clientId: env.GOOGLE_CLIENT_ID ?? '',
      clientSecret: env.GOOGLE_CLIENT_SECRET ?? '',
      ...Object.fromEntries(Object.entries(urls).map(([k, u]) => [k, u.href.replace(/\/$/, '')])),
    },
    connectSources: [...new Set(fetched.map((u) => u.origin))],
  };
}

/** Bakes the Drive settings in and records the page's connect sources. */
export function driveSettingsPlugin(): Plugin {
  let outDir = '';
  let testBuild = false;
  let connectSources: string[] = [];
  return {
    name: 'quillet-drive-settings',
    config(_config, { mode }) {
      testBuild = mode === DRIVE_TEST_MODE;
      const built = driveBuildSettings(mode, loadEnv(mode, resolve(__dirname, '..'), ''));
      connectSources = built.connectSources;
      return {
        define: { __QUILLET_DRIVE_SETTINGS__: JSON.stringify(built.settings) },
        ...(testBuild ? { build: { outDir: '../build/web-dist-drive-test' } } : {}),
      };
    },
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    resolveId(id) {
      return testBuild && id === HOOKS_ID ? HOOKS_FILE : null;
    },
    // Before Vite's own pass, so the hooks are bundled like the main script.
    transformIndexHtml: {
      order: 'pre',
      handler() {
        if (!testBuild) return [];
        return [{ tag: 'script', attrs: { type: 'module', src: HOOKS_ID }, injectTo: 'head' }];
      },
    },
    writeBundle() {
      writeFileSync(join(outDir, '.connect-src'), `${connectSources.join(' ')}\n`);
    },
  };
}
