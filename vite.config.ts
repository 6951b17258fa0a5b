import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { driveSettingsPlugin } from './config/drive-settings';

// The web build is embedded in the native executable, which serves it from
// app://localhost/. Files whose names carry a content hash let the shell's
// policy name each script by its digest.
export default defineConfig({
  root: 'web',
  publicDir: 'public',
  base: '/',
  plugins: [react(), driveSettingsPlugin()],
  // Settings of the build, read from the environment when the web part is
  // built, each with the value a plain build uses.
  define: {
    __QUILLET_SUPPORT_EMAIL__: JSON.stringify(process.env.QUILLET_SUPPORT_EMAIL ?? 'support@quillet.app'),
  },
  build: {
    outDir: '../build/web-dist',
    emptyOutDir: true,
    // Inline data URLs for small assets would need 'unsafe-inline' nowhere,
    // but keeping every asset a file keeps the table and the policy simple.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'es2022',
  },
  server: { port: 1420, strictPort: true },
  test: {
    root: '.',
    include: ['web/**/*.test.ts', 'web/**/*.test.tsx', 'tests/lint/**/*.test.ts'],
    exclude: ['**/node_modules/**', 'web/**/*.browser.test.ts'],
    environment: 'node',
  },
});
