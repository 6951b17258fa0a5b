import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { driveSettingsPlugin } from './config/drive-settings';
import { startFirstFacesPlugin } from './config/start-first-faces';

// The web build is embedded in the native executable, which serves it from
// app://localhost/. Files whose names carry a content hash let the shell's
// policy name each script by its digest.
export default defineConfig({
  root: 'web',
  publicDir: 'public',
  base: '/',
  plugins: [react(), driveSettingsPlugin(), startFirstFacesPlugin()],
  // Settings of the build, read from the environment when the web part is
  // built, each with the value a plain build uses.
  define: {
    __QUILLET_SUPPORT_EMAIL__: JSON.stringify(process.env.QUILLET_SUPPORT_EMAIL ?? 'support@quillet.app'),
    __QUILLET_PRIVACY_POLICY_URL__: JSON.stringify(process.env.QUILLET_PRIVACY_POLICY_URL ?? 'https://quillet.app/privacy'),
    __QUILLET_TERMS_OF_USE_URL__: JSON.stringify(process.env.QUILLET_TERMS_OF_USE_URL ?? 'https://quillet.app/terms'),
  },
  build: {
    outDir: '../build/web-dist',
    emptyOutDir: true,
    // Inline data URLs for small assets would need 'unsafe-inline' nowhere,
    // but keeping every asset a file keeps the table and the policy simple.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    // One stylesheet, in the order the modules import it, as before the
    // notebook's code moved into a chunk of its own: rules keep their
    // cascade order, and an opened notebook never waits for its styles.
    cssCodeSplit: false,
    target: 'es2022',
  },
  server: { port: 1420, strictPort: true },
  test: {
    root: '.',
    include: ['web/**/*.test.ts', 'web/**/*.test.tsx', 'tests/lint/**/*.test.ts'],
    exclude: ['**/node_modules/**', 'web/**/*.browser.test.ts'],
    environment: 'node',
    // Suites that mount React in jsdom or spawn readers take seconds when
    // every core is busy; the default 5 s then fails tests that are sound.
    testTimeout: 20_000,
    setupFiles: ['web/test-setup.ts'],
    // Worker threads start each file's environment in about half the time
    // of child processes, most of the suite's time on two cores.
    pool: 'threads',
  },
});
