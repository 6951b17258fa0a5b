// A stand-in for the interface root's screen choice: the shelf, and the
// cover of the notebook chosen there. "Open Notebook" comes back to the
// shelf until the notebook view exists. Nothing else of the root (start-up
// tasks, notebook links, the notice) lives here.

import { useState } from 'react';
import { HomeScreen } from '../home/HomeScreen';
import { CoverScreen } from '../view/CoverScreen';
import { AppProvider } from './AppContext';

type Screen = { name: 'home' } | { name: 'cover'; id: string };

export function ScreenSwitch() {
  const [screen, setScreen] = useState<Screen>({ name: 'home' });
  const home = () => setScreen({ name: 'home' });
  return (
    <AppProvider>
      {screen.name === 'home' ? (
        <HomeScreen onOpen={(id) => setScreen({ name: 'cover', id })} />
      ) : (
        <CoverScreen key={screen.id} notebookId={screen.id} onOpen={home} onBack={home} />
      )}
    </AppProvider>
  );
}
