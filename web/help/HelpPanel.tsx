// "Help & tutorial": the help topics, one open at a time ("Getting
// started" at every opening), then where notebooks live and the version.

import { useState } from 'react';
import { Panel } from '../home/panels/Panel';
import { versionLine } from '../shell/product';
import { HELP_TOPICS } from './help-topics';

export interface HelpPanelProps {
  onClose: () => void;
}

export function HelpPanel({ onClose }: HelpPanelProps) {
  const [openId, setOpenId] = useState<string | null>('start');
  return (
    <Panel title="Help & tutorial" label="Help and tutorial" className="help-panel" onClose={onClose}>
      <p className="dim">Step-by-step instructions for everything in Vellora: Quillet. Click a topic to open it.</p>
      {HELP_TOPICS.map((topic) => {
        const open = topic.id === openId;
        return (
          <section key={topic.id} className={open ? 'help-topic open' : 'help-topic'}>
            <button
              type="button"
              className="help-topic-head"
              aria-expanded={open}
              onClick={() => setOpenId(open ? null : topic.id)}
            >
              <span>{topic.title}</span>
              <span aria-hidden="true">{open ? '−' : '+'}</span>
            </button>
            {open && (
              <div className="help-body">
                <ol>
                  {topic.steps.map((step, i) => (
                    <li key={i}>{step}</li>
                  ))}
                </ol>
                {topic.note && <p className="dim">{topic.note}</p>}
              </div>
            )}
          </section>
        );
      })}
      <p className="dim">Your notebooks are stored on this computer. Nothing leaves it unless you connect Google Drive.</p>
      <p className="dim help-version">{versionLine()}</p>
    </Panel>
  );
}
