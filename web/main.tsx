import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { ScreenSwitch } from './shell/ScreenSwitch';
import './styles/base.css';

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <ScreenSwitch />
    </StrictMode>,
  );
}
