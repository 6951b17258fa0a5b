import { describe, expect, it } from 'vitest';
import {
  ALL_EMOJI,
  EMOJI_CATEGORIES,
  EMOJI_KEYWORDS,
  FLAG_EMOJI,
  categoryEmoji,
  emojiTitle,
  searchEmoji,
  stripVariationSelectors,
} from './emoji';

const ZWJ = '\u200d';

describe('emoji tables', () => {
  it('hold the nine categories with their counts and the 200 flags', () => {
    expect(EMOJI_CATEGORIES.map((c) => [c.id, c.icon, c.name, categoryEmoji(c).length])).toEqual([
      ['smileys', '😀', 'Smileys & faces', 106],
      ['people', '👍', 'People & gestures', 71],
      ['hearts', '❤️', 'Hearts & symbols', 92],
      ['nature', '🌿', 'Animals & nature', 140],
      ['food', '🍕', 'Food & drink', 112],
      ['activities', '⚽', 'Activities', 70],
      ['travel', '✈️', 'Travel & places', 76],
      ['objects', '💡', 'Objects', 121],
      ['flags', '🏁', 'Flags', 207],
    ]);
    expect(FLAG_EMOJI).toHaveLength(200);
    expect(FLAG_EMOJI[0]).toBe('🇦🇩');
    expect(FLAG_EMOJI[199]).toBe('🇿🇼');
    expect(ALL_EMOJI).toHaveLength(995);
    expect(EMOJI_CATEGORIES.flatMap((c) => c.items).filter((e) => e.includes('\uFE0F'))).toHaveLength(106);
  });

  it('keep joined emoji as real sequences so keys match typed text', () => {
    const joined = [...EMOJI_KEYWORDS.keys()].filter((k) => k.includes(ZWJ));
    expect(joined).toHaveLength(9);
    expect(joined).toContain(`🧑${ZWJ}💻`);
    expect(joined).toContain(`🏳${ZWJ}🌈`);
    expect(categoryEmoji(EMOJI_CATEGORIES[8])[5]).toBe(`🏳\uFE0F${ZWJ}🌈`);
  });

  it('cover every emoji but information, with entries in the given form', () => {
    expect(EMOJI_KEYWORDS.size).toBe(994);
    const keys = new Set(ALL_EMOJI.map(stripVariationSelectors));
    expect([...keys].filter((k) => !EMOJI_KEYWORDS.has(k))).toEqual(['ℹ']);
    expect([...EMOJI_KEYWORDS.keys()].every((k) => keys.has(k))).toBe(true);
    const all = new Set<string>();
    for (const entry of EMOJI_KEYWORDS.values()) {
      const words = entry.split(' ');
      expect(entry).toBe(entry.toLowerCase());
      expect(new Set(words).size).toBe(words.length);
      expect(words.length).toBeGreaterThanOrEqual(1);
      expect(words.length).toBeLessThanOrEqual(19);
      words.forEach((w) => all.add(w));
    }
    expect(all.size).toBe(2736);
  });

  it.each([
    ['😀', 'grinning face cheerful cheery grin happy laugh nice smile smiling teeth'],
    ['😘', 'face blowing a kiss adorbs bae flirt heart ily love lover miss muah romantic smooch xoxo you'],
    ['🤣', 'rolling on the floor laughing crying face funny haha happy hehe hilarious joy laugh lmao lol rofl roflmao tear'],
    ['❤', 'red heart emotion love'],
    [`🧑${ZWJ}💻`, 'technologist coder computer developer inventor software'],
    ['☕', 'hot beverage cafe caffeine chai coffee drink morning steaming tea'],
    ['📓', 'notebook'],
    ['🏁', 'chequered flag checkered finish flags game race racing sport win'],
    ['🇺🇸', 'flag: united states us flag'],
    ['🇹🇹', 'flag: trinidad & tobago tt flag'],
    ['🇹🇷', 'flag: türkiye tr flag'],
    ['🇻🇨', 'flag: st. vincent & grenadines vc flag'],
  ])('reads %s as the listed words', (emoji, words) => {
    expect(EMOJI_KEYWORDS.get(emoji)).toBe(words);
  });
});

describe('emoji search', () => {
  it.each<[string, number, string[], string[]]>([
    ['heart', 27, ['🥰', '😘', '😻', '❤️', '🧡', '💛'], []],
    ['tea', 12, ['☕', '🍵', '🤣', '😂', '😉'], []],
    ['flag', 208, ['⛳', '🏁', '🚩'], ['🇿🇼', '🎌']],
    ['smil', 23, ['😀'], []],
    ['Happy, cake', 1, ['🎂'], []],
    ['red heart', 1, ['❤️'], []],
    ['us', 1, ['🇺🇸'], []],
    ['a', 236, ['😘'], []],
    ['   ', 0, [], []],
    [',', 0, [], []],
  ])('%j gives %i emoji', (query, count, first, last) => {
    const found = searchEmoji(query);
    expect(found).toHaveLength(count);
    expect(found.slice(0, first.length)).toEqual(first);
    if (last.length) expect(found.slice(-last.length)).toEqual(last);
  });

  it('ranks whole words before prefixes, each in tab order', () => {
    const heart = searchEmoji('heart');
    const whole = heart.filter((e) => EMOJI_KEYWORDS.get(stripVariationSelectors(e))!.split(' ').includes('heart'));
    expect(heart.slice(0, 25)).toEqual(whole);
    const smil = searchEmoji('smil');
    expect(smil).toEqual([...smil].sort((a, b) => ALL_EMOJI.indexOf(a) - ALL_EMOJI.indexOf(b)));
  });

  it('never finds information', () => {
    for (const q of ['information', 'i', 'info', 'ℹ']) expect(searchEmoji(q)).not.toContain('ℹ️');
  });

  it('titles a result with the first four words of its entry', () => {
    expect(emojiTitle('😀')).toBe('grinning face cheerful cheery');
  });
});
