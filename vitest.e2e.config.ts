import { defineConfig } from 'vitest/config';

// Browser and desktop tests drive real engines (Chromium, the quillet binary
// under Xvfb); they run one file at a time so windows never fight for focus.
export default defineConfig({
  test: {
    root: '.',
    include: ['tests/e2e/**/*.test.ts', 'web/**/*.browser.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 90_000,
    fileParallelism: false,
    // A condition polled for may take seconds on a busy two-core machine.
    expect: { poll: { timeout: 15_000 } },
  },
});
