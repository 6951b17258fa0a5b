// The notebook's own menu: its backup file, full screen, Reduce animations,
// the page settings (stored at each change, no Save or Cancel), leaving the
// notebook, feedback, and where the notebook lives.

import { useEffect, useRef, useState } from 'react';
import type { Notebook } from '../../data/records';
import { updateNotebook } from '../../data/store';
import { toggleFullscreen } from '../../shell/fullscreen';
import { versionLine } from '../../shell/product';
import { useApp } from '../../shell/useApp';
import { FeedbackLinks } from '../FeedbackLinks';
import { saveNotebookBackupFile } from './notebook-backup';
import { Panel } from './Panel';
import {
  LINE_SPACING_CHOICES,
  MARGIN_CHOICES,
  readNotebookSettings,
  settingChange,
  type NumericSetting,
  type SettingChoice,
} from './panel-logic';

export interface NotebookMenuProps {
  notebook: Notebook;
  onClose: () => void;
  onCloseNotebook: () => void;
}

export function NotebookMenu({ notebook, onClose, onCloseNotebook }: NotebookMenuProps) {
  const { reduceMotion, setReduceMotion } = useApp();
  const [message, setMessage] = useState<string | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const settings = readNotebookSettings(notebook);

  const saveBackup = async () => {
    const next = await saveNotebookBackupFile(notebook);
    if (mounted.current) setMessage(next);
  };
  // A failed write shows nothing: the select keeps following the stored record.
  const store = (changes: Partial<Notebook>) => void updateNotebook(notebook.id, changes).catch(() => {});
  const choose = (field: NumericSetting, text: string) => {
    const change = settingChange(field, text);
    if (change) store(change);
  };

  return (
    <Panel title="Notebook" onClose={onClose}>
      <div className="menu-list">
        <button type="button" className="btn" onClick={() => void saveBackup()}>
          Save a backup file of this notebook
        </button>
        <button type="button" className="btn" onClick={() => void toggleFullscreen().catch(() => {})}>
          Full screen (F11)
        </button>
        <label className="check">
          <input type="checkbox" checked={reduceMotion} onChange={(e) => setReduceMotion(e.target.checked)} />
          Reduce animations
        </label>
        <div className="menu-settings">
          <SettingSelect
            label="Line spacing"
            value={settings.lineSpacing}
            choices={LINE_SPACING_CHOICES}
            onChange={(text) => choose('lineSpacing', text)}
          />
          <SettingSelect
            label="Margins"
            value={settings.marginInset}
            choices={MARGIN_CHOICES}
            onChange={(text) => choose('marginInset', text)}
          />
          <label className="check">
            <input
              type="checkbox"
              checked={settings.showRuledLines}
              onChange={(e) => store({ showRuledLines: e.target.checked })}
            />
            Show ruled lines
          </label>
        </div>
        <button type="button" className="btn" onClick={onCloseNotebook}>
          Close notebook
        </button>
        <div className="menu-feedback">
          <FeedbackLinks className="btn" />
        </div>
      </div>
      {message && <p className="dim">{message}</p>}
      <p className="dim">
        Backup files (.diary) contain your notebook in readable form and are not encrypted. Keep them somewhere private.
      </p>
      <p className="dim">Everything is stored on this computer. Nothing leaves it unless you connect Google Drive.</p>
      <p className="dim menu-version">{versionLine()}</p>
    </Panel>
  );
}

interface SettingSelectProps {
  label: string;
  /** The stored number as text. */
  value: string;
  choices: readonly SettingChoice[];
  onChange: (text: string) => void;
}

/** A labelled select whose options carry the stored numbers as text. */
function SettingSelect({ label, value, choices, onChange }: SettingSelectProps) {
  return (
    <label>
      {label}
      <select value={value} onChange={(e) => onChange(e.target.value)}>
        {choices.map((c) => (
          <option key={c.value} value={String(c.value)}>
            {c.label}
          </option>
        ))}
      </select>
    </label>
  );
}
