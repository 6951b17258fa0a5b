import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { StartScreen } from './shell/StartScreen';
import './styles/base.css';

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <StartScreen />
    </StrictMode>,
  );
}
