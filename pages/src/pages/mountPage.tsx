import { StrictMode, type ComponentType } from 'react';
import { createRoot } from 'react-dom/client';
import { AccentColorProvider } from '../components/AccentColorProvider';
import { connectBridge, installDragRegions } from '../lib/bridge';
import '../styles/global.css';

/** Starts one window's page: the global stylesheet, drag regions and the accent provider. */
export function mountPage(Page: ComponentType): void {
  const container = document.getElementById('root');
  if (!container) throw new Error('the page has no #root element');
  connectBridge();
  installDragRegions();
  createRoot(container).render(
    <StrictMode>
      <AccentColorProvider>
        <Page />
      </AccentColorProvider>
    </StrictMode>,
  );
}
