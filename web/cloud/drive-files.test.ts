import { describe, expect, it } from 'vitest';
import { driveFileName, fitAppProperty, folderQuery, multipartBody } from './drive-files';

const bytes = (s: string) => new TextEncoder().encode(s).length;

describe('driveFileName', () => {
  it.each([
    ['Trip/Notes', 'Trip_Notes.diary'],
    ['a\\b:c*d?e"f<g>h|i', 'a_b_c_d_e_f_g_h_i.diary'],
    ['tab\there\u0001', 'tab_here_.diary'],
    ['   ', 'Notebook.diary'],
    ['', 'Notebook.diary'],
    ['  Köln 🚲  ', 'Köln 🚲.diary'],
    ['x'.repeat(150), `${'x'.repeat(100)}.diary`],
    [`${'y'.repeat(99)} z`, `${'y'.repeat(99)} .diary`],
    [`${'y'.repeat(99)}😀`, `${'y'.repeat(99)}.diary`],
    [`${'y'.repeat(98)}😀`, `${'y'.repeat(98)}😀.diary`],
  ])('names %j %j', (title, name) => {
    expect(driveFileName(title)).toBe(name);
  });
});

describe('fitAppProperty', () => {
  // "title" takes 5 of Drive's 124 bytes, leaving 119 for the value.
  it.each([
    ['ASCII at the limit', 'a'.repeat(119), 119],
    ['ASCII over the limit', 'a'.repeat(200), 119],
    ['two-byte letters', 'é'.repeat(70), 118],
    ['two-byte letters after one ASCII', `a${'é'.repeat(70)}`, 119],
    ['emoji', '😀'.repeat(40), 116],
    ['emoji with joiners', '👩‍👩‍👧'.repeat(10), 119],
  ])('cuts %s on a code-point boundary within 124 bytes', (_label, value, size) => {
    const cut = fitAppProperty('title', value);
    expect(bytes('title') + bytes(cut)).toBeLessThanOrEqual(124);
    expect(bytes(cut)).toBe(size);
    expect(value.startsWith(cut)).toBe(true);
    expect(cut).not.toMatch(/[\ud800-\udbff]$/);
  });

  it('leaves a value that fits unchanged', () => {
    expect(fitAppProperty('nbId', 'c8a1-short')).toBe('c8a1-short');
  });
});

describe('folderQuery', () => {
  it('quotes the name for Drive', () => {
    expect(folderQuery("Ann's")).toBe("name='Ann\\'s' and mimeType='application/vnd.google-apps.folder' and trashed=false");
  });
});

describe('multipartBody', () => {
  it.each([
    ['bytes', new Uint8Array([0x7b, 0x7d])],
    ['a blob', new Blob(['{}'])],
  ])('wraps metadata and %s and ends with the closing boundary and no line break', async (_label, backup) => {
    const body = await multipartBody({ name: 'n.diary' }, backup, 'qvB');
    expect(new TextDecoder().decode(body)).toBe(
      '--qvB\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n{"name":"n.diary"}\r\n' +
        '--qvB\r\nContent-Type: application/json\r\n\r\n{}\r\n--qvB--',
    );
  });
});
