import { defineConfig } from 'vitest/config';

// Browser and desktop tests drive real engines (Chromium, the quillet binary
// under Xvfb); they run one file at a time so windows never fight for focus.
export default defineConfig({
  test: {
    root: '.',
    include: ['tests/e2e/**/*.test.ts', 'web/**/*.browser.test.ts'],
    environment: 'node',
    setupFiles: ['tests/e2e/setup.ts'],
    // A test's limit only ends a hang: on a busy two-core machine one test of
    // a window and its screenshots can take most of a minute.
    testTimeout: 120_000,
    hookTimeout: 180_000,
    fileParallelism: false,
    // A condition polled for may take seconds on a busy two-core machine.
    expect: { poll: { timeout: 15_000 } },
  },
});
