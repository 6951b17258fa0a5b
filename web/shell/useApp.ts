import { useContext } from 'react';
import { AppContext, SaveStateContext, type AppContextValue } from './AppContext';
import type { SaveState } from './save-tracker';

/** The app-wide state; throws outside an AppProvider (a programming error). */
export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error('useApp outside provider');
  return value;
}

/** Whether a save is under way; only what shows it should read it. */
export function useSaveState(): SaveState {
  return useContext(SaveStateContext);
}
