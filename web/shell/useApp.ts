import { useContext } from 'react';
import { AppContext, type AppContextValue } from './AppContext';

/** The app-wide state; throws outside an AppProvider (a programming error). */
export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error('useApp outside provider');
  return value;
}
