// The emoji picker's data and search. The categories are a fixed list; the
// search words per emoji are the generated `EMOJI_KEYWORDS`.

import data from './emoji-categories.json';
import { EMOJI_KEYWORDS } from './emoji-keywords';

export { EMOJI_KEYWORDS };

export type EmojiCategoryId = 'smileys' | 'people' | 'hearts' | 'nature' | 'food' | 'activities' | 'travel' | 'objects' | 'flags';

export interface EmojiCategory {
  id: EmojiCategoryId;
  icon: string;
  name: string;
  /** The emoji as inserted; `FLAGS` stands for the country flags. */
  items: readonly string[];
}

/** Stands in a category's items for the 200 country flags. */
export const FLAGS = 'FLAGS';

export const EMOJI_CATEGORIES: readonly EmojiCategory[] = data.categories as EmojiCategory[];

function regionFlag(code: string): string {
  return [...code].map((c) => String.fromCodePoint(0x1f1e6 + c.charCodeAt(0) - 65)).join('');
}

/** The country flags in the alphabetical order of their region codes. */
export const FLAG_EMOJI: readonly string[] = data.flagRegions.map(regionFlag);

/** A category's emoji with the country flags in place of their token. */
export function categoryEmoji(category: EmojiCategory): string[] {
  return category.items.flatMap((item) => (item === FLAGS ? FLAG_EMOJI : item ? [item] : []));
}

/** Every emoji once, in tab order; the search's tie-break. */
export const ALL_EMOJI: readonly string[] = [...new Set(EMOJI_CATEGORIES.flatMap(categoryEmoji))];

/** The key of `EMOJI_KEYWORDS`: the emoji without U+FE0F. */
export function stripVariationSelectors(emoji: string): string {
  return emoji.replace(/\uFE0F/g, '');
}

/** The query's words: lower case, split at white space and commas. */
export function queryWords(query: string): string[] {
  return query
    .toLowerCase()
    .split(/[\s,]+/)
    .filter((w) => w !== '');
}

/** Emoji whose words begin with every query word; whole-word matches first, then tab order. */
export function searchEmoji(query: string): string[] {
  const wanted = queryWords(query);
  if (wanted.length === 0) return [];
  const exact: string[] = [];
  const prefix: string[] = [];
  for (const emoji of ALL_EMOJI) {
    const entry = EMOJI_KEYWORDS.get(stripVariationSelectors(emoji));
    if (!entry) continue;
    const words = entry.split(' ');
    if (!wanted.every((q) => words.some((w) => w.startsWith(q)))) continue;
    (wanted.every((q) => words.includes(q)) ? exact : prefix).push(emoji);
  }
  return [...exact, ...prefix];
}

/** A search result's title: the first four words of its entry. */
export function emojiTitle(emoji: string): string {
  return (EMOJI_KEYWORDS.get(stripVariationSelectors(emoji)) ?? '').split(' ').slice(0, 4).join(' ');
}
