import type { Page } from '../../data/records';
import { PageEntry } from './PageEntry';
import { Panel } from './Panel';
import { contentsEntries } from './panel-logic';

export interface PagePanelProps {
  pages: readonly Page[];
  onGo: (pageNumber: number) => void;
  onClose: () => void;
}

/** The Table of Contents: every page with a title, with its page number. */
export function ContentsPanel({ pages, onGo, onClose }: PagePanelProps) {
  const entries = contentsEntries(pages);
  return (
    <Panel title="Table of Contents" onClose={onClose}>
      {entries.length === 0 ? (
        <p className="dim">Entries with a title appear here automatically.</p>
      ) : (
        <ul className="toc">
          {entries.map((p) => (
            <PageEntry key={p.id} pageNumber={p.pageNumber} onGo={onGo} onClose={onClose}>
              <span className="toc-title">{p.title}</span>
              <span className="toc-dots" aria-hidden="true" />
              <span className="toc-page">{p.pageNumber}</span>
            </PageEntry>
          ))}
        </ul>
      )}
    </Panel>
  );
}
