import { describe, expect, it } from 'vitest';
import { page } from '../../data/test-support/fixtures';
import {
  bookmarkEntries,
  contentsEntries,
  formatLongDate,
  latestOnly,
  parsePageNumber,
  readNotebookSettings,
  resultCountText,
  settingChange,
  shownTitle,
} from './panel-logic';

describe('contents and bookmarks', () => {
  const pages = [
    page('nb', 1, { title: 'Spring' }),
    page('nb', 2, { title: '   ' }),
    page('nb', 3, { title: '  Garden  ', bookmarked: true }),
    page('nb', 4, { title: '', bookmarked: true }),
    page('nb', 5, {}),
  ];

  it('lists titled pages in order, leaving blank titles out and keeping titles as stored', () => {
    expect(contentsEntries(pages).map((p) => [p.pageNumber, p.title])).toEqual([
      [1, 'Spring'],
      [3, '  Garden  '],
    ]);
  });

  it('lists bookmarked pages, an untitled one as "Untitled"', () => {
    expect(bookmarkEntries(pages).map((p) => `Page ${p.pageNumber} — ${shownTitle(p)}`)).toEqual([
      'Page 3 —   Garden  ',
      'Page 4 — Untitled',
    ]);
  });
});

describe('parsePageNumber in a 7-page notebook', () => {
  it.each([
    ['7', 7],
    ['1', 1],
    [' 3 ', 3],
    ['8', null],
    ['0', null],
    ['-2', null],
    ['', null],
    ['  ', null],
    ['abc', null],
    ['2.5', null],
    ['1e1', null],
  ])('%j reads as %j', (text, expected) => {
    expect(parsePageNumber(text, 7)).toBe(expected);
  });
});

describe('texts', () => {
  it.each([
    [0, '0 results'],
    [1, '1 result'],
    [3, '3 results'],
  ])('%i hits read "%s"', (n, text) => expect(resultCountText(n)).toBe(text));

  it('writes a calendar date long, as that local day, and nothing for no date', () => {
    expect(formatLongDate('2026-03-01', 'en-GB')).toBe('1 March 2026');
    expect(formatLongDate('2026-12-31', 'en-US')).toBe('December 31, 2026');
    expect(formatLongDate('', 'en-GB')).toBe('');
    expect(formatLongDate('1 March', 'en-GB')).toBe('');
  });
});

describe('notebook settings', () => {
  it('reads absent fields as Normal, Normal and ruled lines shown', () => {
    expect(readNotebookSettings({})).toEqual({ lineSpacing: '1', marginInset: '0', showRuledLines: true });
    expect(readNotebookSettings({ lineSpacing: 0.85, marginInset: -16, showRuledLines: false })).toEqual({
      lineSpacing: '0.85',
      marginInset: '-16',
      showRuledLines: false,
    });
  });

  it.each([
    ['lineSpacing', '0.85', { lineSpacing: 0.85 }],
    ['lineSpacing', '1.25', { lineSpacing: 1.25 }],
    ['marginInset', '-16', { marginInset: -16 }],
    ['marginInset', '24', { marginInset: 24 }],
    ['lineSpacing', '24', null],
    ['marginInset', '', null],
  ] as const)('%s from %j stores %j', (field, text, change) => {
    expect(settingChange(field, text)).toEqual(change);
  });
});

describe('latestOnly', () => {
  function controlled() {
    const pending = new Map<string, { resolve(v: string): void; reject(e: unknown): void }>();
    const run = (q: string) =>
      new Promise<string>((resolve, reject) => {
        pending.set(q, { resolve, reject });
      });
    const delivered: string[] = [];
    const runner = latestOnly(run, 'failed', (a) => delivered.push(a));
    return { pending, delivered, runner };
  }
  const flush = () => new Promise((r) => setTimeout(r, 0));

  it('drops an answer that arrives after a later request, whatever the order', async () => {
    const { pending, delivered, runner } = controlled();
    runner.request('g');
    runner.request('ga');
    runner.request('gar');
    pending.get('gar')!.resolve('hits for gar');
    pending.get('g')!.resolve('hits for g');
    pending.get('ga')!.resolve('hits for ga');
    await flush();
    expect(delivered).toEqual(['hits for gar']);
  });

  it('drops every answer once stopped, and shows a failure of the latest as the empty answer', async () => {
    const { pending, delivered, runner } = controlled();
    runner.request('a');
    pending.get('a')!.reject(new Error('database closed'));
    await flush();
    runner.request('b');
    runner.stop();
    pending.get('b')!.resolve('late');
    await flush();
    expect(delivered).toEqual(['failed']);
  });
});
