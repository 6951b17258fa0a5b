// Plain text of a page's HTML for search. The HTML comes from stored pages
// and restored backup files, so it is parsed in a document of its own that
// has no browsing context: nothing in it loads, runs or fires (an <img
// onerror> stays inert), and the live document is never touched.

const BLOCK_CLOSE = /<\/(?:p|div|li|h[1-6]|tr|td|th|blockquote)\s*>/gi;
const LINE_BREAK = /<br\b[^>]*>/gi;

/**
 * The text content of `html` (markup removed, character references decoded),
 * with a blank before each closing block tag and each line break so words of
 * neighbouring blocks stay apart; "" when there is none.
 */
export function htmlToText(html: string): string {
  if (!html) return '';
  const spaced = html.replace(BLOCK_CLOSE, ' $&').replace(LINE_BREAK, ' $&');
  const doc = new DOMParser().parseFromString(spaced, 'text/html');
  return doc.body?.textContent ?? '';
}

// Unicode white space, U+0085 and U+FEFF included.
const WHITE_SPACE_RUN = /[\s\u0085]+/g;

/** `text` with every run of white space made one blank. */
export function collapseWhiteSpace(text: string): string {
  return text.replace(WHITE_SPACE_RUN, ' ');
}

export const SNIPPET_CONTEXT = 40;

/**
 * The snippet around the first occurrence of `q` (already trimmed and lower
 * case) in `haystack`, or null when there is none: up to 40 UTF-16 units on
 * each side, trimmed, with "…" where the haystack goes on.
 */
export function snippetAround(haystack: string, q: string): string | null {
  const i = haystack.toLowerCase().indexOf(q);
  if (i < 0) return null;
  const start = Math.max(0, i - SNIPPET_CONTEXT);
  const end = Math.min(haystack.length, i + q.length + SNIPPET_CONTEXT);
  return (start > 0 ? '…' : '') + haystack.slice(start, end).trim() + (end < haystack.length ? '…' : '');
}
