// The sentence a finished folder run is reported with.

import type { FolderSyncResult } from './folder-sync';

/** "2 notebooks saved to the folder; 1 added from it (Trip); …." */
export function folderSaveSummary(result: FolderSyncResult): string {
  const parts = [`${result.written} notebook${result.written === 1 ? '' : 's'} saved to the folder`];
  if (result.added.length > 0) parts.push(`${result.added.length} added from it (${result.added.join(', ')})`);
  if (result.skipped.length > 0) parts.push(`skipped ${result.skipped.join(', ')} (not a Vellora backup file)`);
  if (result.failed.length > 0) parts.push(`could not save ${result.failed.join(', ')} (it will be tried again)`);
  return `${parts.join('; ')}.`;
}

/**
 * The file manager's name on the reveal button: the user agent tells the
 * system; Linux desktops call theirs Files.
 */
export function fileManagerName(userAgent: string): string {
  if (/linux|x11/i.test(userAgent) && !/android/i.test(userAgent)) return 'Files';
  return userAgent.includes('Mac') ? 'Finder' : 'Explorer';
}
