// Runs in every browser and desktop test file.
import { afterAll } from 'vitest';
import { endLeftoverApps } from './desktop-harness';

// After the file's own clean-up: nothing it started outlives it into the next file.
afterAll(endLeftoverApps);
