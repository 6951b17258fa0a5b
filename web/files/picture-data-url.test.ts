// The Base64 of pictures is made and read without btoa and atob; what it
// gives and what it refuses must stay exactly theirs, since files written
// and read before rely on it.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { fuzzRuns } from '../data/test-support/fuzz-runs';
import { base64Of, bytesOfBase64, dataUrlToPicture, PICTURE_DAMAGED } from './picture-data-url';

const binaryOf = (bytes: Uint8Array) => Array.from(bytes, (b) => String.fromCharCode(b)).join('');
const bytesOfAtob = (text: string): number[] | 'refused' => {
  try {
    return Array.from(atob(text), (c) => c.charCodeAt(0));
  } catch {
    return 'refused';
  }
};

// Base64 characters with padding and white space mixed in where they do not belong.
const base64ish = fc.string({ unit: fc.constantFrom(...'AQgw/+9z='.split(''), ' ', '\n', 'é'), maxLength: 14 });

describe('base64Of', () => {
  it('writes what btoa writes, for every length around the groups of three', () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 40 }), (bytes) => {
        expect(base64Of(bytes)).toBe(btoa(binaryOf(bytes)));
      }),
      fuzzRuns(500),
    );
  });
});

describe('bytesOfBase64', () => {
  it('reads back what base64Of wrote', () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 40 }), (bytes) => {
        expect(bytesOfBase64(base64Of(bytes))).toEqual(bytes);
      }),
      fuzzRuns(500),
    );
  });

  it.each([
    ['QQ', [65]],
    ['QUI', [65, 66]],
    ['QR==', [65]], // spare bits ignored, as atob does
    ['', []],
    ['Q', null],
    ['QQ=', null],
    ['QQ=A', null],
    ['Q===', null],
    ['QQ==QQ==', null],
    ['QQ\n==', null], // white space is left to atob
  ])('reads %j as %j', (text, bytes) => {
    expect(bytesOfBase64(text)).toEqual(bytes === null ? null : new Uint8Array(bytes));
  });

  it('decodes exactly what atob decodes, or leaves it to atob', () => {
    fc.assert(
      fc.property(base64ish, (text) => {
        const mine = bytesOfBase64(text);
        if (mine !== null) expect(Array.from(mine)).toEqual(bytesOfAtob(text));
      }),
      fuzzRuns(2000),
    );
  });
});

describe('dataUrlToPicture', () => {
  it('refuses a picture exactly when atob refuses its Base64', async () => {
    await fc.assert(
      fc.asyncProperty(base64ish, async (text) => {
        const expected = bytesOfAtob(text);
        const url = `data:image/png;base64,${text}`;
        if (expected === 'refused') {
          expect(() => dataUrlToPicture(url)).toThrow(PICTURE_DAMAGED);
        } else {
          const picture = dataUrlToPicture(url);
          expect(picture.type).toBe('image/png');
          expect(Array.from(new Uint8Array(await picture.arrayBuffer()))).toEqual(expected);
        }
      }),
      fuzzRuns(500),
    );
  });
});
