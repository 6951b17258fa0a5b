// The one sanitiser profile for page HTML: restore, fingerprints and every
// raw render use it alike. It keeps exactly what the page editor writes
// (its blocks, marks, text styles, tables, links, the continuation marks,
// highlights and pictures in the text) and drops everything else: scripts,
// event handlers, style elements, forms and their controls. Pictures load
// only from data: and blob: addresses, links go only to http, https, mailto,
// tel and ftp.

import DOMPurify, { type Config } from 'dompurify';

// prettier-ignore
const TAGS = [
  'p', 'h1', 'h2', 'h3', 'br', 'hr', 'strong', 'b', 'em', 'i', 'u', 's', 'del', 'strike', 'code', 'pre',
  'blockquote', 'ul', 'ol', 'li', 'a', 'span', 'mark', 'figure', 'img',
  'table', 'colgroup', 'col', 'thead', 'tbody', 'tr', 'td', 'th', 'div',
];

// prettier-ignore
const ATTRIBUTES = [
  'style', 'class', 'href', 'target', 'rel', 'src', 'width', 'height', 'alt', 'draggable',
  'start', 'type', 'colspan', 'rowspan', 'colwidth', 'data-colwidth',
  'data-cont', 'data-ovf', 'data-pageimage', 'data-highlight', 'data-type', 'data-checked',
];

/** The profile; exported so callers that must agree with it (fingerprints) can see it. */
export const SANITIZE_PROFILE: Config = {
  ALLOWED_TAGS: TAGS,
  ALLOWED_ATTR: ATTRIBUTES,
  ALLOW_DATA_ATTR: false,
  FORBID_TAGS: ['style', 'script', 'form', 'input', 'button', 'textarea', 'select', 'iframe', 'object', 'embed', 'svg', 'math'],
  // Values with a scheme must name one of these; plain values (sizes,
  // colours, flags) pass. Addresses are checked again below by element.
  ALLOWED_URI_REGEXP: /^(?:(?:https?|ftp|mailto|tel|blob):|[^a-z]|[a-z+.-]+(?:[^a-z+.:-]|$))/i,
  ADD_DATA_URI_TAGS: ['img', 'figure'],
};

const LINK_ADDRESS = /^(?:https?:|mailto:|tel:|ftp:)/i;
const PICTURE_ADDRESS = /^(?:data:image\/|blob:)/i;

let purifier: ReturnType<typeof DOMPurify> | null = null;

function getPurifier(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier;
  const p = DOMPurify(window);
  p.addHook('afterSanitizeAttributes', (node) => {
    const el = node as Element;
    if (el.tagName === 'A') {
      const href = el.getAttribute('href');
      if (href !== null && !LINK_ADDRESS.test(href.trim())) el.removeAttribute('href');
    } else if (el.tagName === 'IMG') {
      const src = el.getAttribute('src');
      if (src !== null && !PICTURE_ADDRESS.test(src.trim())) el.removeAttribute('src');
    } else if (el.hasAttribute('src')) {
      // Only pictures load anything; a figure's own src attribute is the node's data.
      const src = el.getAttribute('src') ?? '';
      if (!PICTURE_ADDRESS.test(src.trim())) el.removeAttribute('src');
    }
  });
  purifier = p;
  return p;
}

/** `html` limited to the editor's vocabulary, as HTML text. */
export function sanitizeHtml(html: string): string {
  if (!html) return '';
  return getPurifier().sanitize(html, SANITIZE_PROFILE) as string;
}
