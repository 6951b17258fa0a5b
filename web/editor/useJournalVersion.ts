import { useSyncExternalStore } from 'react';
import { getJournalVersion, subscribeJournal } from './journal';

/** Re-renders the caller after every change of the undo journal; returns its version. */
export function useJournalVersion(): number {
  return useSyncExternalStore(subscribeJournal, getJournalVersion, getJournalVersion);
}
