import type { PagePanelProps } from './ContentsPanel';
import { PageEntry } from './PageEntry';
import { Panel } from './Panel';
import { bookmarkEntries, shownTitle } from './panel-logic';

/** The bookmarked pages, each as "Page {n} — {title}". */
export function BookmarksPanel({ pages, onGo, onClose }: PagePanelProps) {
  const entries = bookmarkEntries(pages);
  return (
    <Panel title="Bookmarks" onClose={onClose}>
      {entries.length === 0 ? (
        <p className="dim">No bookmarks yet. Click the ribbon on a page's top edge.</p>
      ) : (
        <ul className="toc">
          {entries.map((p) => (
            <PageEntry key={p.id} pageNumber={p.pageNumber} onGo={onGo} onClose={onClose}>
              <span className="toc-title">
                Page {p.pageNumber} — {shownTitle(p)}
              </span>
            </PageEntry>
          ))}
        </ul>
      )}
    </Panel>
  );
}
