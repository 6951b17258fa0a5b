import { describe, expect, it } from 'vitest';
import { deferUpdate, isUpdateDeferred, UPDATE_DEFER_MS } from './deferral';

function memoryStore(initial?: string) {
  const map = new Map<string, string>();
  if (initial !== undefined) map.set('qv:update-later', initial);
  return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v), map };
}

describe('update postponement', () => {
  it('holds one version for three days and is replaced by the next', () => {
    const store = memoryStore();
    deferUpdate('1.0.10', 1000, store);
    expect(JSON.parse(store.map.get('qv:update-later')!)).toEqual({ version: '1.0.10', until: 1000 + UPDATE_DEFER_MS });
    expect(isUpdateDeferred('1.0.10', 1000 + 2 * 86_400_000, store)).toBe(true);
    expect(isUpdateDeferred('1.0.10', 1000 + UPDATE_DEFER_MS, store)).toBe(false);
    expect(isUpdateDeferred('1.0.11', 2000, store)).toBe(false);
    deferUpdate('1.0.11', 2000, store);
    expect(isUpdateDeferred('1.0.10', 2000, store)).toBe(false);
    expect(isUpdateDeferred('1.0.11', 2000, store)).toBe(true);
  });

  it.each([
    ['not JSON', '{'],
    ['null', 'null'],
    ['a number', '5'],
    ['until as text', '{"version":"1.0.10","until":"99999999999999"}'],
    ['version as number', '{"version":1.0,"until":99999999999999}'],
    ['a version with blanks', '{"version":" 1.0.10","until":99999999999999}'],
  ])('reads %s as not postponed', (_name, raw) => {
    expect(isUpdateDeferred('1.0.10', 0, memoryStore(raw))).toBe(false);
  });

  it('ignores a storage that refuses', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('full');
      },
    };
    expect(() => deferUpdate('1.0.10', 0, broken)).not.toThrow();
    expect(isUpdateDeferred('1.0.10', 0, broken)).toBe(false);
  });
});
