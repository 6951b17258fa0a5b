// The bodies of the toolbar's popovers. Each renders inside a `Popover` and
// reports what the user chose; the toolbar decides what that does.

import { useEffect, useRef } from 'react';
import { HIGHLIGHT_COLORS, pageFieldVisible, type Page } from '../data/records';
import { ColorMap } from './ColorMap';
import { byteToHex, type Rgb } from './color';
import { PenIcon, ShapeMenuIcon } from './icons';
import { SHAPE_MENU, TEXT_COLORS, type ShapeMenuEntry } from './toolbar-tables';
import { linkAddress } from './toolbar-logic';

interface EyeDropperLike {
  open(): Promise<{ sRGBHex: string }>;
}

function screenPicker(): EyeDropperLike | null {
  const Ctor = (window as unknown as { EyeDropper?: new () => EyeDropperLike }).EyeDropper;
  return Ctor ? new Ctor() : null;
}

/** A channel field's text as a byte: base-10 whole number, 0 when unreadable, within 0..255. */
export function channelFromText(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? 0 : Math.min(255, Math.max(0, n));
}

export interface ColorPopoverProps {
  customShown: boolean;
  onToggleCustom: () => void;
  custom: Rgb;
  onCustom: (rgb: Rgb) => void;
  onApply: (hex: string) => void;
  onClear: () => void;
  /** "#rrggbb" of a picked screen colour; absent where the platform has no picker. */
  onPickedHex: (hex: string) => void;
}

export function ColorPopover({ customShown, onToggleCustom, custom, onCustom, onApply, onClear, onPickedHex }: ColorPopoverProps) {
  const canPick = typeof window !== 'undefined' && 'EyeDropper' in window;
  const pickFromScreen = () => {
    const picker = screenPicker();
    if (!picker) return;
    picker.open().then(
      (r) => onPickedHex(r.sRGBHex),
      () => {},
    );
  };
  const setChannel = (i: number, text: string) => {
    const next = [...custom] as Rgb;
    next[i] = channelFromText(text);
    onCustom(next);
  };
  return (
    <>
      <div className="swatch-grid">
        {TEXT_COLORS.map((c) => (
          <button
            key={c}
            type="button"
            className="swatch"
            style={{ background: c }}
            aria-label={`Text color ${c}`}
            onClick={() => onApply(c)}
          />
        ))}
      </div>
      <div className="pop-actions">
        <button
          type="button"
          className={customShown ? 'btn primary' : 'btn'}
          title="Colour map and RGB numbers"
          aria-label="Custom color"
          onClick={onToggleCustom}
        >
          <PenIcon />
        </button>
        <button type="button" className="btn" onClick={onClear}>
          Clear color
        </button>
      </div>
      {customShown && (
        <div className="custom-color">
          <ColorMap rgb={custom} onChange={onCustom} />
          <div className="rgb-fields">
            {(['R', 'G', 'B'] as const).map((label, i) => (
              <label key={label}>
                {label}
                <input type="number" min={0} max={255} value={custom[i]} onChange={(e) => setChannel(i, e.target.value)} />
              </label>
            ))}
          </div>
          <div className="color-preview" style={{ background: `rgb(${custom.join(',')})` }} />
          <div className="pop-actions">
            {canPick && (
              <button type="button" className="btn" onClick={pickFromScreen}>
                Pick from screen
              </button>
            )}
            <button type="button" className="btn primary" onClick={() => onApply('#' + custom.map(byteToHex).join(''))}>
              Use color
            </button>
          </div>
        </div>
      )}
    </>
  );
}

export function HighlightPopover({
  armed,
  onArm,
  onRemove,
  onStop,
}: {
  armed: string | null;
  onArm: (color: string) => void;
  onRemove: () => void;
  onStop: () => void;
}) {
  return (
    <>
      <div className="swatch-row">
        {HIGHLIGHT_COLORS.map((c) => (
          <button
            key={c.value}
            type="button"
            className={armed === c.value ? 'swatch on' : 'swatch'}
            style={{ background: c.value }}
            title={`${c.name} highlighter`}
            aria-label={`${c.name} highlighter`}
            onClick={() => onArm(c.value)}
          />
        ))}
      </div>
      <div className="pop-hint">Pick a colour, then drag across words.</div>
      <div className="pop-actions">
        <button type="button" className="btn" onClick={onRemove}>
          Remove highlight
        </button>
        {armed && (
          <button type="button" className="btn" onClick={onStop}>
            Stop highlighting
          </button>
        )}
      </div>
    </>
  );
}

export type PageRow = 'date' | 'title' | 'tags';

export function PageInfoPopover({ page, onToggle }: { page: Page | null; onToggle: (row: PageRow, on: boolean) => void }) {
  const rows: [PageRow, string][] = [
    ['date', ' Date'],
    ['title', ' Title'],
    ['tags', ' Tags'],
  ];
  return (
    <>
      <div>On this page:</div>
      {rows.map(([row, label]) => (
        <label key={row} className="check-row">
          <input type="checkbox" checked={page ? pageFieldVisible[row](page) : false} onChange={(e) => onToggle(row, e.target.checked)} />
          {label}
        </label>
      ))}
    </>
  );
}

export interface LinkPopoverProps {
  text: string;
  url: string;
  onText: (text: string) => void;
  onUrl: (url: string) => void;
  inLink: boolean;
  onApply: () => void;
  onRemove: () => void;
  onCancel: () => void;
}

export function LinkPopover({ text, url, onText, onUrl, inLink, onApply, onRemove, onCancel }: LinkPopoverProps) {
  const first = useRef<HTMLInputElement>(null);
  useEffect(() => first.current?.focus(), []);
  const usable = linkAddress(url) !== null;
  return (
    <>
      <label>
        Text to show
        <input
          ref={first}
          type="text"
          placeholder="What the link should say"
          aria-label="Link text"
          value={text}
          onChange={(e) => onText(e.target.value)}
        />
      </label>
      <label>
        Link URL
        <input
          type="text"
          placeholder="https://example.com"
          aria-label="Link URL"
          value={url}
          onChange={(e) => onUrl(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            e.preventDefault();
            if (usable) onApply();
          }}
        />
      </label>
      <div className="pop-actions">
        {inLink && (
          <button type="button" className="link-btn" onClick={onRemove}>
            Remove link
          </button>
        )}
        <button type="button" className="btn" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="btn primary" disabled={!usable} onClick={onApply}>
          Add link
        </button>
      </div>
    </>
  );
}

export function TablePopover({
  rows,
  cols,
  onRows,
  onCols,
  onInsert,
  onCancel,
}: {
  rows: string;
  cols: string;
  onRows: (t: string) => void;
  onCols: (t: string) => void;
  onInsert: () => void;
  onCancel: () => void;
}) {
  return (
    <>
      <div className="table-fields">
        <label>
          Rows <input type="number" min={1} max={20} value={rows} onChange={(e) => onRows(e.target.value)} />
        </label>
        <label>
          Columns <input type="number" min={1} max={10} value={cols} onChange={(e) => onCols(e.target.value)} />
        </label>
      </div>
      <div className="pop-actions">
        <button type="button" className="btn" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="btn primary" onClick={onInsert}>
          Insert
        </button>
      </div>
    </>
  );
}

export function ShapePopover({ onPick }: { onPick: (entry: ShapeMenuEntry) => void }) {
  return (
    <div className="shape-grid">
      {SHAPE_MENU.map((s) => (
        <button key={s.kind} type="button" className="tb-btn" title={s.label} aria-label={`Insert ${s.label}`} onClick={() => onPick(s)}>
          <ShapeMenuIcon icon={s.icon} />
        </button>
      ))}
    </div>
  );
}
