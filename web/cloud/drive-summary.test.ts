import { describe, expect, it } from 'vitest';
import { restoredText, syncSummaryText } from './drive-summary';

const zero = { uploaded: 0, downloaded: 0, renamed: 0, skipped: 0, needsDecision: 0, keptInDrive: 0 };

describe('syncSummaryText', () => {
  it.each([
    [{ uploaded: 3 }, 'Synced. 0 notebooks brought from Drive, 3 backed up.'],
    [{ downloaded: 1, uploaded: 1, needsDecision: 4 }, 'Synced. 1 notebook brought from Drive, 1 backed up.'],
    [
      { downloaded: 2, renamed: 1, keptInDrive: 1 },
      'Synced. 2 notebooks brought from Drive (1 renamed because the name already existed), 0 backed up. ' +
        '1 notebook you deleted on this computer stays in Drive and is not brought back. To get it back, use “Bring back from Drive…”.',
    ],
    [
      { skipped: 1, keptInDrive: 2 },
      'Synced. 0 notebooks brought from Drive, 0 backed up. 1 notebook skipped, as you chose. ' +
        '2 notebooks you deleted on this computer stay in Drive and are not brought back. To get them back, use “Bring back from Drive…”.',
    ],
    [{ skipped: 3 }, 'Synced. 0 notebooks brought from Drive, 0 backed up. 3 notebooks skipped, as you chose.'],
  ])('%o', (counts, text) => {
    expect(syncSummaryText({ ...zero, ...counts })).toBe(text);
  });

  it.each([
    [1, 0, 'Brought back 1 notebook from Drive.'],
    [0, 2, 'Brought back 0 notebooks from Drive, skipped 2 as you chose.'],
    [3, 1, 'Brought back 3 notebooks from Drive, skipped 1 as you chose.'],
  ])('restoredText(%i, %i)', (added, skipped, text) => {
    expect(restoredText(added, skipped)).toBe(text);
  });
});
