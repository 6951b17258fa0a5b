// Runs in every browser and desktop test file.
import { afterAll } from 'vitest';
import { endLeftoverApps, endWindowManager } from './desktop-harness';

// After the file's own clean-up: nothing it started outlives it into the next file.
afterAll(async () => {
  endLeftoverApps();
  // Ended here, not only signalled, so the next file never finds a manager
  // that still answers but is on its way out.
  await endWindowManager();
});
