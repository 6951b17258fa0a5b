import { useEffect, useRef, useState } from 'react';
import { searchPages, type SearchHit } from '../../data/store';
import { PageEntry } from './PageEntry';
import { Panel } from './Panel';
import { formatLongDate, latestOnly, type LatestRunner, resultCountText, shownTitle } from './panel-logic';

export interface SearchPanelProps {
  notebookId: string;
  onGo: (pageNumber: number) => void;
  onClose: () => void;
}

const NO_HITS: SearchHit[] = [];

/** Searches the notebook's titles, text and tags as the user types; only the latest answer shows. */
export function SearchPanel({ notebookId, onGo, onClose }: SearchPanelProps) {
  const [text, setText] = useState('');
  const [hits, setHits] = useState<SearchHit[]>(NO_HITS);
  const runner = useRef<LatestRunner<string> | null>(null);

  useEffect(() => {
    const r = latestOnly((q: string) => searchPages(notebookId, q), NO_HITS, setHits);
    runner.current = r;
    r.request('');
    return () => r.stop();
  }, [notebookId]);

  const change = (value: string) => {
    setText(value);
    runner.current?.request(value);
  };

  return (
    <Panel title="Search" onClose={onClose}>
      <input
        type="text"
        className="search-input"
        autoFocus
        aria-label="Search notebook"
        placeholder="Search titles, text and tags"
        value={text}
        onChange={(e) => change(e.target.value)}
      />
      {text.trim() !== '' && <p className="dim">{resultCountText(hits.length)}</p>}
      <ul className="results">
        {hits.map(({ page, snippet }) => (
          <PageEntry key={page.id} pageNumber={page.pageNumber} onGo={onGo} onClose={onClose}>
            <strong>{shownTitle(page)}</strong>
            <span className="dim">
              {formatLongDate(page.date)} · Page {page.pageNumber}
            </span>
            <span className="snippet">{snippet}</span>
          </PageEntry>
        ))}
      </ul>
    </Panel>
  );
}
