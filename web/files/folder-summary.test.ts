import { describe, expect, it } from 'vitest';
import { fileManagerName, folderSaveSummary } from './folder-summary';

const result = (over: Partial<Parameters<typeof folderSaveSummary>[0]> = {}) => ({
  written: 0,
  added: [],
  skipped: [],
  failed: [],
  ...over,
});

describe('folderSaveSummary', () => {
  it.each([
    [result(), '0 notebooks saved to the folder.'],
    [result({ written: 1 }), '1 notebook saved to the folder.'],
    [
      result({ written: 2, added: ['Trip'], skipped: ['notes.diary'] }),
      '2 notebooks saved to the folder; 1 added from it (Trip); skipped notes.diary (not a Vellora backup file).',
    ],
    [
      result({ added: ['A', 'B'], failed: ['C', 'D'] }),
      '0 notebooks saved to the folder; 2 added from it (A, B); could not save C, D (it will be tried again).',
    ],
  ])('%j reads %j', (r, text) => {
    expect(folderSaveSummary(r)).toBe(text);
  });
});

describe('fileManagerName', () => {
  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15', 'Files'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'Finder'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko)', 'Explorer'],
    ['Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36', 'Explorer'],
  ])('%s: %s', (ua, name) => {
    expect(fileManagerName(ua)).toBe(name);
  });
});
