import { describe, expect, it } from 'vitest';
import { forgetPushWhenShown, pushWhenShownMarks } from './push-when-shown';

function memoryStorage(fail = false) {
  const items = new Map<string, string>();
  return {
    items,
    getItem: (k: string) => items.get(k) ?? null,
    setItem: (k: string, v: string) => {
      if (fail) throw new Error('QuotaExceededError');
      items.set(k, v);
    },
    removeItem: (k: string) => void items.delete(k),
  };
}

describe('pages marked to push on when shown', () => {
  it('outlive the view that marked them, per notebook, and leave nothing behind once all are done', () => {
    const storage = memoryStorage();
    const first = pushWhenShownMarks('nb1', storage);
    first.add('p7');
    first.add('p9');
    pushWhenShownMarks('nb2', storage).add('q1');

    const again = pushWhenShownMarks('nb1', storage);
    expect(['p7', 'p9', 'q1'].map((id) => again.has(id))).toEqual([true, true, false]);
    again.delete('p7');
    again.delete('p9');
    expect(pushWhenShownMarks('nb1', storage).has('p9')).toBe(false);
    expect([...storage.items.keys()]).toEqual(['qv:pushWhenShown:nb2']);
  });

  it('forget pages deleted since', () => {
    const storage = memoryStorage();
    const marks = pushWhenShownMarks('nb', storage);
    marks.add('kept');
    marks.add('gone');
    marks.keepOnly(['kept', 'other']);
    const again = pushWhenShownMarks('nb', storage);
    expect([again.has('kept'), again.has('gone')]).toEqual([true, false]);
    again.keepOnly([]);
    expect(storage.items.size).toBe(0);
  });

  it.each([
    ['storage that refuses writes', memoryStorage(true)],
    ['no storage at all', undefined],
  ])('keep the marks for the session with %s', (_, storage) => {
    const marks = pushWhenShownMarks('nb', storage);
    marks.add('p3');
    expect(marks.has('p3')).toBe(true);
  });

  it.each(['not json', '{"p1":true}', '[1, "p2", null]'])('read a damaged record %s as the pages it names', (stored) => {
    const storage = memoryStorage();
    storage.items.set('qv:pushWhenShown:nb', stored);
    const marks = pushWhenShownMarks('nb', storage);
    expect([marks.has('p1'), marks.has('p2')]).toEqual([false, stored.startsWith('[')]);
  });

  it('take over the marks kept under the old key once, and go with the notebook', () => {
    const storage = memoryStorage();
    storage.items.set('quillet.pushWhenShown.nb', '["p1"]');
    storage.items.set('quillet.pushWhenShown.other', '["q1"]');
    expect(pushWhenShownMarks('nb', storage).has('p1')).toBe(true);
    expect([...storage.items.entries()]).toEqual([
      ['quillet.pushWhenShown.other', '["q1"]'],
      ['qv:pushWhenShown:nb', '["p1"]'],
    ]);
    expect(pushWhenShownMarks('nb', storage).has('p1')).toBe(true);

    forgetPushWhenShown('nb', storage);
    forgetPushWhenShown('other', storage);
    expect(storage.items.size).toBe(0);
  });
});
