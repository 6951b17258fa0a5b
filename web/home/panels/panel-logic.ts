// What the notebook's panels decide, kept apart from their drawing: which
// pages the Table of Contents and Bookmarks list, how Go to page reads its
// field, the search count, the long date, and the notebook settings with
// the values their selects carry.

import type { Notebook, Page } from '../../data/records';

/** The pages with a title that is not blank, in page order. */
export function contentsEntries(pages: readonly Page[]): Page[] {
  return pages.filter((p) => (p.title ?? '').trim() !== '');
}

/** The bookmarked pages, in page order. */
export function bookmarkEntries(pages: readonly Page[]): Page[] {
  return pages.filter((p) => p.bookmarked === true);
}

/** The title a list shows for a page: as stored, or "Untitled" when it has none. */
export function shownTitle(page: Pick<Page, 'title'>): string {
  return page.title ? page.title : 'Untitled';
}

/**
 * The page number typed into Go to page, or null when the text is not a
 * whole number from 1 to `total`.
 */
export function parsePageNumber(text: string, total: number): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const n = Number(trimmed);
  if (!Number.isInteger(n) || n < 1 || n > total) return null;
  return n;
}

/** "1 result", or "{n} results" for any other count (also 0). */
export function resultCountText(count: number): string {
  return count === 1 ? '1 result' : `${count} results`;
}

/**
 * A calendar date "YYYY-MM-DD" as that day at local midnight in the user's
 * locale, with the full month name ("16 December 2026"); "" for no date or
 * one that is not a calendar date.
 */
export function formatLongDate(date: string, locale?: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date ?? '');
  if (!m) return '';
  const day = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  if (Number.isNaN(day.getTime())) return '';
  return day.toLocaleDateString(locale, { day: 'numeric', month: 'long', year: 'numeric' });
}

/** One choice of a settings select: the label shown and the number stored. */
export interface SettingChoice {
  label: string;
  value: number;
}

export const LINE_SPACING_CHOICES: readonly SettingChoice[] = [
  { label: 'Compact', value: 0.85 },
  { label: 'Normal', value: 1 },
  { label: 'Relaxed', value: 1.25 },
];

export const MARGIN_CHOICES: readonly SettingChoice[] = [
  { label: 'Narrow', value: -16 },
  { label: 'Normal', value: 0 },
  { label: 'Wide', value: 24 },
];

/** The settings as the notebook menu shows them, absent fields read as their defaults. */
export interface NotebookSettingsView {
  /** The line-spacing select's value: "0.85", "1" or "1.25". */
  lineSpacing: string;
  /** The margins select's value: "-16", "0" or "24". */
  marginInset: string;
  showRuledLines: boolean;
}

export function readNotebookSettings(
  notebook: Pick<Notebook, 'lineSpacing' | 'marginInset' | 'showRuledLines'>,
): NotebookSettingsView {
  return {
    lineSpacing: String(notebook.lineSpacing ?? 1),
    marginInset: String(notebook.marginInset ?? 0),
    showRuledLines: notebook.showRuledLines ?? true,
  };
}

export type NumericSetting = 'lineSpacing' | 'marginInset';

/**
 * The one field to store for a select's new text, or null when the text is
 * not one of that select's choices (nothing is written then).
 */
export function settingChange(
  field: NumericSetting,
  text: string,
): Pick<Notebook, 'lineSpacing'> | Pick<Notebook, 'marginInset'> | null {
  const choices = field === 'lineSpacing' ? LINE_SPACING_CHOICES : MARGIN_CHOICES;
  const value = text.trim() === '' ? NaN : Number(text);
  if (!choices.some((c) => c.value === value)) return null;
  return { [field]: value } as Pick<Notebook, NumericSetting>;
}

export interface LatestRunner<Q> {
  request(query: Q): void;
  stop(): void;
}

/**
 * Runs asynchronous requests where only the latest counts: an answer is
 * handed on only when no later request was made and the runner was not
 * stopped since. A failed request counts as `failed` (the empty answer).
 */
export function latestOnly<Q, A>(
  run: (query: Q) => Promise<A>,
  failed: A,
  deliver: (answer: A) => void,
): LatestRunner<Q> {
  let ticket = 0;
  let stopped = false;
  return {
    request(query) {
      const mine = ++ticket;
      const current = () => !stopped && mine === ticket;
      let answer: Promise<A>;
      try {
        answer = run(query);
      } catch {
        answer = Promise.resolve(failed);
      }
      answer.then(
        (a) => current() && deliver(a),
        () => current() && deliver(failed),
      );
    },
    stop() {
      stopped = true;
    },
  };
}
