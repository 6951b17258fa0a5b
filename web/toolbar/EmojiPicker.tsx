// The emoji popover's content: category tabs while the search is empty,
// ranked results while it is not.

import { useEffect, useRef } from 'react';
import { EMOJI_CATEGORIES, categoryEmoji, emojiTitle, searchEmoji, type EmojiCategoryId } from './emoji';

export interface EmojiPickerProps {
  tab: EmojiCategoryId;
  onTab: (tab: EmojiCategoryId) => void;
  search: string;
  onSearch: (text: string) => void;
  /** Inserts the emoji and closes the popover. */
  onPick: (emoji: string) => void;
}

export function EmojiPicker({ tab, onTab, search, onSearch, onPick }: EmojiPickerProps) {
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  const searching = search.trim() !== '';
  const results = searching ? searchEmoji(search) : [];
  const category = EMOJI_CATEGORIES.find((c) => c.id === tab) ?? EMOJI_CATEGORIES[0];

  const pickResult = (emoji: string) => {
    onSearch('');
    onPick(emoji);
  };

  return (
    <div className="emoji-picker">
      <input
        ref={field}
        className="emoji-search"
        type="text"
        placeholder="Search emoji (heart, cat, pizza...)"
        aria-label="Search emoji"
        value={search}
        onChange={(e) => onSearch(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== 'Enter') return;
          e.preventDefault();
          const first = searchEmoji(search)[0];
          if (first) pickResult(first);
        }}
      />
      {searching ? (
        <>
          <div className="emoji-heading">Search results</div>
          <div className="emoji-grid">
            {results.length === 0 ? (
              <div className="emoji-empty">No emoji found. Try another word.</div>
            ) : (
              results.map((e) => (
                <button key={e} type="button" className="emoji-btn" title={emojiTitle(e)} onClick={() => pickResult(e)}>
                  {e}
                </button>
              ))
            )}
          </div>
        </>
      ) : (
        <>
          <div className="emoji-tabs" role="tablist">
            {EMOJI_CATEGORIES.map((c) => (
              <button
                key={c.id}
                type="button"
                role="tab"
                className={c.id === category.id ? 'emoji-tab on' : 'emoji-tab'}
                title={c.name}
                aria-selected={c.id === category.id}
                onClick={() => onTab(c.id)}
              >
                {c.icon}
              </button>
            ))}
          </div>
          <div className="emoji-heading">{category.name}</div>
          <div className="emoji-grid">
            {categoryEmoji(category).map((e) => (
              <button key={e} type="button" className="emoji-btn" onClick={() => onPick(e)}>
                {e}
              </button>
            ))}
          </div>
        </>
      )}
    </div>
  );
}
