import { describe, expect, it } from 'vitest';
import type { Notebook } from '../data/records';
import { memoryStorage } from '../data/test-support/fixtures';
import {
  avatarText,
  formatShelfDate,
  lastOpenedText,
  readHomeSort,
  shelfList,
  setHomeSort,
  tileTitleClass,
  trashList,
  trashRowLine,
} from './shelf-rules';

let n = 0;
function nb(over: Partial<Notebook>): Notebook {
  n++;
  return { id: `n${n}`, title: `T${n}`, owner: '', startDate: '', theme: 'classic', createdAt: n, updatedAt: n, ...over };
}
const titles = (list: Notebook[]) => list.map((x) => x.title);

describe('shelf search', () => {
  const shelf = [
    nb({ title: 'Recipes', owner: 'Joanna' }),
    nb({ title: 'Banner plans', owner: '' }),
    nb({ title: 'Travel', owner: 'Bob' }),
    nb({ title: 'Annals', owner: '', deletedAt: 5 }),
  ];
  it.each([
    ['ann', ['Recipes', 'Banner plans']],
    ['  ANN  ', ['Recipes', 'Banner plans']],
    ['bob', ['Travel']],
    ['', ['Recipes', 'Banner plans', 'Travel']],
    ['   ', ['Recipes', 'Banner plans', 'Travel']],
    ['é', []],
    ['zzz', []],
  ])('"%s" keeps %j, never the Trash', (query, expected) => {
    expect(titles(shelfList(shelf, query, 'created').reverse())).toEqual(expected);
  });
});

describe('shelf order', () => {
  it('by name treats case and accents as equal and keeps the query order for them; digits compare as characters', () => {
    // The live query's order: newest updatedAt first.
    const list = [
      nb({ title: 'Notebook #2', updatedAt: 60 }),
      nb({ title: 'Äpple', updatedAt: 50 }),
      nb({ title: 'apple', updatedAt: 40 }),
      nb({ title: 'Notebook #10', updatedAt: 30 }),
      nb({ title: 'Apple', updatedAt: 20 }),
    ];
    expect(titles(shelfList(list, '', 'name'))).toEqual(['Äpple', 'apple', 'Apple', 'Notebook #10', 'Notebook #2']);
  });

  it('most recent places a never-opened notebook by its updatedAt', () => {
    const list = [
      nb({ title: 'edited', updatedAt: 300 }),
      nb({ title: 'opened', updatedAt: 100, lastOpenedAt: 200 }),
      nb({ title: 'old', updatedAt: 50, lastOpenedAt: 400 }),
    ];
    expect(titles(shelfList(list, '', 'recent'))).toEqual(['old', 'edited', 'opened']);
  });

  it('date created puts the newest first, equal times in query order', () => {
    const list = [nb({ title: 'b', createdAt: 1 }), nb({ title: 'c', createdAt: 9 }), nb({ title: 'a', createdAt: 1 })];
    expect(titles(shelfList(list, '', 'created'))).toEqual(['c', 'b', 'a']);
  });

  it('the Trash lists newest deletion first and keeps the query order for equal times', () => {
    const list = [
      nb({ title: 'x', deletedAt: 1 }),
      nb({ title: 'shelf' }),
      nb({ title: 'y', deletedAt: 7 }),
      nb({ title: 'z', deletedAt: 1 }),
    ];
    expect(titles(trashList(list))).toEqual(['y', 'x', 'z']);
  });
});

describe('stored sort order', () => {
  it.each([
    ['name', 'name'],
    ['created', 'created'],
    ['recent', 'recent'],
    ['"name"', 'recent'],
    ['Name', 'recent'],
    [null, 'recent'],
  ])('%j reads as %s', (stored, expected) => {
    const storage = memoryStorage();
    if (stored !== null) storage.setItem('qv:homeSort', stored);
    expect(readHomeSort(storage)).toBe(expected);
  });

  it('unreadable storage reads "recent"; a refused write still sets the sort', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('full');
      },
    };
    expect(readHomeSort(broken)).toBe('recent');
    const shown: string[] = [];
    expect(() => setHomeSort('name', (s) => shown.push(s), broken)).not.toThrow();
    expect(shown).toEqual(['name']);
  });

  it('sets the sort and stores it as the bare word the next shelf reads', () => {
    const storage = memoryStorage();
    const shown: string[] = [];
    setHomeSort('created', (s) => shown.push(s), storage);
    expect(shown).toEqual(['created']);
    expect(storage.getItem('qv:homeSort')).toBe('created');
    expect(readHomeSort(storage)).toBe('created');
  });
});

describe('tile text', () => {
  it.each([
    [18, ''],
    [19, 'long'],
    [40, 'long'],
    [41, 'longer'],
  ])('a title of %i characters gets %j', (length, cls) => {
    expect(tileTitleClass('x'.repeat(length))).toBe(cls);
  });

  it.each([
    ['  joanna ', 'J'],
    ['🦊 Fox', '🦊'],
    ['ßara', 'SS'],
    ['', ''],
  ])('the avatar of %j is %j', (owner, text) => {
    expect(avatarText(owner)).toBe(text);
  });

  it('dates read in the local calendar; no date or no opening reads as such', () => {
    expect(formatShelfDate('2024-03-05')).toBe(
      new Date(2024, 2, 5).toLocaleDateString(undefined, { day: 'numeric', month: 'short', year: 'numeric' }),
    );
    expect(formatShelfDate('')).toBe('');
    expect(lastOpenedText(undefined)).toBe('Never opened');
    expect(lastOpenedText(0)).toBe('Never opened');
    expect(lastOpenedText(Date.UTC(2024, 2, 5, 12))).toMatch(/^Opened .+ · .+$/);
  });

  it('a Trash row reads the owner only when there is one, and "pages" even for one', () => {
    const when = Date.UTC(2024, 2, 5, 12);
    const date = new Date(when).toLocaleDateString(undefined, { day: 'numeric', month: 'short', year: 'numeric' });
    expect(trashRowLine('', 1, when)).toBe(`1 pages · deleted ${date}`);
    expect(trashRowLine('Ann', undefined, when)).toBe(`Ann · … pages · deleted ${date}`);
  });
});
