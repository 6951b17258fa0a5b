// The "Print & Export" dialog of an open notebook: which pages, how they are
// drawn, and whether they become a booklet. The chosen pages are kept as
// sheets in an off-screen print root beside the panel (never inside it, so
// the print styles can hide everything else), always matching the count line.

import { useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import type { Notebook, Page } from '../data/records';
import { Panel } from '../home/panels/Panel';
import { DEFAULT_PRINT_OPTIONS, type BookletPrinter, type PaperSize, type PrintOptions, type ReadingDirection } from './booklet';
import {
  BOOKLET_PRINT_TOOLTIP,
  CHOOSE_A_PAGE,
  bookletHint,
  chosenAfterSettling,
  chosenPages,
  countLine,
  exportName,
  exportedMessage,
  failureMessage,
  messageClass,
  type PageChoice,
} from './page-choice';
import { exportBookletPdfs, exportPdf, printPages } from './print-render';
import { PrintRoot } from './PrintRoot';
import './print-export.css';

export interface PrintExportPanelProps {
  notebook: Notebook;
  /** All pages of the notebook in page-number order. */
  pages: Page[];
  /** The page number the "Current page" choice means. */
  currentPage: number;
  onClose: () => void;
  /**
   * Before an action: passes on the overflow of chosen pages that hold more
   * than fits until they are shown; answers all pages as then stored.
   */
  settlePages?: (pageIds: readonly string[]) => Promise<Page[]>;
}

const PRINTERS: readonly [BookletPrinter, string][] = [
  ['duplex-long', 'Prints on both sides by itself, flips on the long edge (the usual setting)'],
  ['duplex-short', 'Prints on both sides by itself, flips on the short edge'],
  ['single-front', 'Prints on one side only, the paper goes in at the front'],
  ['single-back', 'Prints on one side only, the paper goes in at the back'],
];
const DIRECTIONS: readonly [ReadingDirection, string][] = [
  ['ltr', 'Left to right (English and other Latin scripts)'],
  ['rtl', 'Right to left (Arabic, Urdu)'],
];
const PAPERS: readonly [PaperSize, string][] = [
  ['a4', 'A4'],
  ['letter', 'US Letter'],
];

function Select<T extends string>(props: {
  label: string;
  name: string;
  value: T;
  options: readonly [T, string][];
  onChange: (value: T) => void;
}) {
  return (
    <label>
      <span className="field-label">{props.label}</span>
      <select aria-label={props.name} value={props.value} onChange={(e) => props.onChange(e.target.value as T)}>
        {props.options.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

/** The dialog; it reports in its own message line and changes no page. */
export function PrintExportPanel({ notebook, pages, currentPage, onClose, settlePages }: PrintExportPanelProps) {
  const [choice, setChoice] = useState<PageChoice>('current');
  const [from, setFrom] = useState('1');
  const [to, setTo] = useState(String(pages.length));
  const [list, setList] = useState('');
  const [skipBlank, setSkipBlank] = useState(false);
  const [plain, setPlain] = useState(false);
  const [booklet, setBooklet] = useState(false);
  const [options, setOptions] = useState<PrintOptions>({ ...DEFAULT_PRINT_OPTIONS });
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState('');
  const root = useRef<HTMLDivElement>(null);
  // The chosen pages as settled for the running action: the sheets show them until it ends.
  const [settled, setSettled] = useState<Page[] | null>(null);

  const chosenNow = useMemo(
    () => chosenPages(pages, currentPage, { choice, from, to, list, skipBlank }),
    [pages, currentPage, choice, from, to, list, skipBlank],
  );
  const chosen = settled ?? chosenNow;

  const run = async (action: 'export' | 'print') => {
    const sheets = root.current;
    if (chosen.length === 0 || !sheets) {
      setMessage(CHOOSE_A_PAGE);
      return;
    }
    setBusy(true);
    setMessage('');
    try {
      if (settlePages) {
        const fresh = await settlePages(chosen.map((p) => p.id));
        flushSync(() => setSettled(chosenAfterSettling(pages, chosen, fresh)));
      }
      if (action === 'print') {
        await printPages(sheets);
        setMessage('');
      } else {
        const name = exportName(notebook.title);
        const saved = booklet ? await exportBookletPdfs(sheets, name, options) : await exportPdf(sheets, name);
        setMessage(exportedMessage(saved, booklet, options.printer) ?? '');
      }
    } catch (err) {
      setMessage(failureMessage(err));
    } finally {
      setSettled(null);
      setBusy(false);
    }
  };

  const radio = (value: PageChoice, text: string) => (
    <label className="check">
      <input type="radio" name="print-pages" checked={choice === value} onChange={() => setChoice(value)} /> {text}
    </label>
  );
  const check = (checked: boolean, set: (on: boolean) => void, text: string) => (
    <label className="check">
      <input type="checkbox" checked={checked} onChange={(e) => set(e.target.checked)} /> {text}
    </label>
  );
  const option =
    <K extends keyof PrintOptions>(key: K) =>
    (value: PrintOptions[K]) =>
      setOptions((o) => ({ ...o, [key]: value }));

  return (
    <>
      <Panel title="Print & Export" onClose={onClose} className="print-export">
        <div className="radio-list">
          {radio('current', `Current page (${currentPage})`)}
          {radio('all', `Entire notebook (${pages.length} pages)`)}
          {radio('range', 'Page range')}
          <div className="inline-fields">
            <label>
              From <input type="number" min={1} value={from} onFocus={() => setChoice('range')} onChange={(e) => setFrom(e.target.value)} />
            </label>
            <label>
              To <input type="number" min={1} value={to} onFocus={() => setChoice('range')} onChange={(e) => setTo(e.target.value)} />
            </label>
          </div>
          {radio('list', 'Custom pages')}
          <input
            type="text"
            className="list-input"
            aria-label="Custom pages"
            placeholder="4, 7, 11, 18"
            value={list}
            onFocus={() => setChoice('list')}
            onChange={(e) => setList(e.target.value)}
          />
        </div>
        <div className="check-list">
          {check(skipBlank, setSkipBlank, 'Skip blank pages')}
          {check(plain, setPlain, 'Plain white background (no notebook page or ruled lines)')}
          {check(booklet, setBooklet, 'Booklet: two pages on each sheet, in the order for folding (PDF only)')}
        </div>
        {booklet && (
          <div className="booklet-options">
            <Select label="My printer" name="My printer" value={options.printer} options={PRINTERS} onChange={option('printer')} />
            <Select
              label="Reading direction"
              name="Reading direction"
              value={options.direction}
              options={DIRECTIONS}
              onChange={option('direction')}
            />
            <Select label="Paper" name="Paper size" value={options.paper} options={PAPERS} onChange={option('paper')} />
            <p className="dim">{bookletHint(options.printer)}</p>
          </div>
        )}
        <p className="dim">{countLine(chosen.length, plain)}</p>
        <div className="print-footer">
          {message && <p className={messageClass(message)}>{message}</p>}
          <div className="modal-actions">
            <button type="button" className="btn" disabled={busy} onClick={() => void run('export')}>
              {busy ? 'Working…' : 'Export as PDF'}
            </button>
            <button
              type="button"
              className="btn primary"
              disabled={busy || booklet}
              title={booklet ? BOOKLET_PRINT_TOOLTIP : undefined}
              onClick={() => void run('print')}
            >
              Print…
            </button>
          </div>
        </div>
      </Panel>
      <PrintRoot ref={root} notebook={notebook} pages={chosen} plain={plain} />
    </>
  );
}
