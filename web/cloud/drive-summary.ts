// The sentences the Drive dialogs build from counts.
import type { DriveSyncCounters } from './drive-sync';

/** n, a blank, then `one` when n is 1, else `many`. */
export function plural(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** What a pass did, as the Drive dialog says it; the needsDecision count is left out. */
export function syncSummaryText(c: DriveSyncCounters): string {
  const renamed = c.renamed > 0 ? ` (${c.renamed} renamed because the name already existed)` : '';
  const out = [`Synced. ${plural(c.downloaded, 'notebook', 'notebooks')} brought from Drive${renamed}, ${c.uploaded} backed up.`];
  if (c.skipped > 0) out.push(`${plural(c.skipped, 'notebook', 'notebooks')} skipped, as you chose.`);
  const k = c.keptInDrive;
  if (k > 0) {
    const one = k === 1;
    out.push(
      `${plural(k, 'notebook', 'notebooks')} you deleted on this computer ${one ? 'stays' : 'stay'} in Drive and ` +
        `${one ? 'is' : 'are'} not brought back. To get ${one ? 'it' : 'them'} back, use “Bring back from Drive…”.`,
    );
  }
  return out.join(' ');
}

/** "Brought back <n> notebook(s) from Drive", with the skipped count when there is one. */
export function restoredText(added: number, skipped: number): string {
  const skip = skipped > 0 ? `, skipped ${skipped} as you chose` : '';
  return `Brought back ${plural(added, 'notebook', 'notebooks')} from Drive${skip}.`;
}
