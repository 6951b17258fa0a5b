// The one place the user answers the restore's question: a notebook of this
// name exists; add the file anyway, or skip it? Mounted once for the life of
// the page, it is the clash prompt while mounted. Questions from several
// batches may wait at once, so they queue and show one at a time, first in,
// first out. Only its own buttons answer a question: the backdrop does
// nothing, and the root's Escape rule passes over "clash-backdrop".

import { useEffect, useRef, useState } from 'react';
import { setClashPrompt, type ClashAnswer, type ClashChoice, type ClashInfo } from './clash';

interface PendingQuestion {
  info: ClashInfo;
  resolve: (answer: ClashAnswer) => void;
}

const UNANSWERED: ClashAnswer = { choice: 'skip', all: false };

/** The name-clash dialog; takes no properties and draws nothing until a restore asks. */
export function NameClashDialog() {
  const [active, setActive] = useState<PendingQuestion | null>(null);
  const [box, setBox] = useState(false);
  // The prompt runs outside React's render, so the queue and the question on
  // screen live in refs as well; state only drives what is drawn.
  const activeRef = useRef<PendingQuestion | null>(null);
  const queueRef = useRef<PendingQuestion[]>([]);

  useEffect(() => {
    setClashPrompt(
      (info) =>
        new Promise<ClashAnswer>((resolve) => {
          const question = { info, resolve };
          if (activeRef.current) {
            queueRef.current.push(question);
            return;
          }
          activeRef.current = question;
          setBox(false);
          setActive(question);
        }),
    );
    return () => {
      setClashPrompt(null);
      const waiting = activeRef.current ? [activeRef.current, ...queueRef.current] : queueRef.current;
      activeRef.current = null;
      queueRef.current = [];
      setActive(null);
      for (const q of waiting) q.resolve(UNANSWERED);
    };
  }, []);

  if (!active) return null;
  const { info } = active;
  const remaining = info.remaining ?? 0;
  const showsBox = remaining > 0;

  const answer = (choice: ClashChoice) => {
    const question = activeRef.current;
    if (!question) return;
    const next = queueRef.current.shift() ?? null;
    activeRef.current = next;
    setBox(false);
    setActive(next);
    question.resolve({ choice, all: showsBox && box });
  };

  return (
    <div className="modal-backdrop clash-backdrop" role="presentation">
      <div className="modal" role="dialog" aria-modal="true" aria-label="A notebook with this name already exists">
        <h2>A notebook called “{info.title}” already exists</h2>
        <p className="dim">
          {info.identical
            ? 'The one already here has exactly the same pages, so this is probably a duplicate.'
            : 'The pages are different, so this may be another notebook that happens to have the same name.'}
        </p>
        <div className="modal-actions">
          <button type="button" className="btn primary" onClick={() => answer('add')}>
            Add it as “{info.numbered}”
          </button>
          <button type="button" className="btn" onClick={() => answer('skip')}>
            Skip it
          </button>
        </div>
        {showsBox && (
          <label className="check">
            <input type="checkbox" checked={box} onChange={(e) => setBox(e.target.checked)} />
            Do the same for the rest (up to {remaining} more {remaining === 1 ? 'notebook' : 'notebooks'})
          </label>
        )}
      </div>
    </div>
  );
}
