import { describe, expect, it } from 'vitest';
import { rebaseList } from './object-changes';

const o = (id: string, x = 0) => ({ id, x });

describe('rebaseList', () => {
  it('keeps an object another write added since the caller read the page', () => {
    const base = [o('a')];
    const fresh = [o('a'), o('b')];
    expect(rebaseList(base, [...base, o('c')], fresh)).toEqual([o('a'), o('b'), o('c')]);
  });

  it('removes what the caller removed and keeps fresh versions of untouched objects', () => {
    const base = [o('a'), o('b')];
    const fresh = [o('a', 5), o('b')];
    expect(rebaseList(base, [{ ...base[0] }], fresh)).toEqual([o('a', 5)]);
  });

  it('takes the caller version of an object it altered', () => {
    const base = [o('a'), o('b')];
    const fresh = [o('a'), o('b', 9)];
    expect(rebaseList(base, [o('a', 1), base[1]], fresh)).toEqual([o('a', 1), o('b', 9)]);
  });

  it('does not resurrect an object removed meanwhile unless the caller altered it', () => {
    const base = [o('a'), o('b')];
    expect(rebaseList(base, base, [o('a')])).toEqual([o('a')]);
  });
});
