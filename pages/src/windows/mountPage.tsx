import { StrictMode, type ComponentType } from 'react';
import { createRoot } from 'react-dom/client';
import { AccentColorProvider } from '../shared/ui/AccentColorProvider';
import { NoticeArea } from '../shared/notices/NoticeArea';
import { connectBridge, installDragRegions } from '../shared/bridge/bridge';
import { followStoredTheme } from '../shared/settings/theme';
import '../shared/ui/global.css';

/**
 * Starts one window's page: the global stylesheet, drag regions, the theme chosen in
 * Preferences, the accent provider and the
 * page's notice area, laid over the page unless the page places it in its own layout.
 */
export function mountPage(Page: ComponentType, { placesNotices = false }: { placesNotices?: boolean } = {}): void {
  const container = document.getElementById('root');
  if (!container) throw new Error('the page has no #root element');
  connectBridge();
  installDragRegions();
  followStoredTheme();
  createRoot(container).render(
    <StrictMode>
      <AccentColorProvider>
        <Page />
        {!placesNotices && <NoticeArea />}
      </AccentColorProvider>
    </StrictMode>,
  );
}
