import { useState } from 'react';
import { Panel } from './Panel';
import { parsePageNumber } from './panel-logic';

export interface GoToPagePanelProps {
  total: number;
  onGo: (pageNumber: number) => void;
  onClose: () => void;
}

/** A page-number field; a number outside 1 to `total` does nothing. */
export function GoToPagePanel({ total, onGo, onClose }: GoToPagePanelProps) {
  const [text, setText] = useState('');
  const go = () => {
    const n = parsePageNumber(text, total);
    if (n === null) return;
    onGo(n);
    onClose();
  };
  return (
    <Panel title="Go to page" onClose={onClose}>
      <div className="goto">
        <input
          type="number"
          autoFocus
          aria-label="Page number"
          min={1}
          max={total}
          placeholder={`1–${total}`}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') go();
          }}
        />
        <button type="button" className="btn primary" onClick={go}>
          Go
        </button>
      </div>
    </Panel>
  );
}
