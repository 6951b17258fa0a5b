// The one sanitiser profile for page HTML: restore, fingerprints and every
// raw render use it alike. It keeps exactly what the page editor writes
// (its blocks, marks, text styles, tables, links, the continuation marks,
// highlights and pictures in the text) and drops everything else: scripts,
// event handlers, style elements, forms and their controls, and every style
// declaration the editor does not write. Pictures load
// only from data: and blob: addresses, links go only to the schemes the
// shell opens (its open scope: http, https, mailto and tel).
//
// Most page text is the editor's own output and passes the profile whole,
// yet a full sanitiser pass makes a new document for each page and checks
// every node against rules for HTML of any origin. So each page is first
// parsed into one reused inert document and checked against the profile
// alone; a page whose every node and attribute passes as it is comes back
// as that parse serialised, which is what the full pass would give. Any
// doubt (a node or attribute the profile would drop or rewrite, markup
// whose parse depends on being a whole document) sends the page through
// the full pass, so the boundary is the full pass's either way.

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

// Style attributes keep only the declarations the editor and its toolbar
// write (font, size, colours, highlight, alignment, picture and table sizes)
// with plain values: a shared backup file must not lay fixed boxes over the
// app or make the page load remote addresses. A style that passes whole is
// kept byte for byte; one that does not is rebuilt from its passing
// declarations, which then pass again unchanged.
const LENGTH = /^(?:0|\d+(?:\.\d+)?(?:px|pt|em|rem|%))$/i;
const COLOR = /^(?:#[0-9a-f]{3,8}|rgba?\(\s*[\d.]+%?\s*,\s*[\d.]+%?\s*,\s*[\d.]+%?\s*(?:,\s*[\d.]+%?\s*)?\)|[a-z]+)$/i;
const FAMILY = /^[\p{L}\p{N} ,'"._-]+$/u;
const SIZE = (v: string) => LENGTH.test(v) || v === 'auto';

const ALLOWED: Record<string, (value: string) => boolean> = {
  'font-family': (v) => FAMILY.test(v) && balancedQuotes(v),
  'font-size': (v) => LENGTH.test(v),
  color: (v) => COLOR.test(v),
  'background-color': (v) => COLOR.test(v),
  'text-align': (v) => /^(?:left|center|right|justify|start|end)$/i.test(v),
  width: SIZE,
  height: SIZE,
  'min-width': SIZE,
  'max-width': SIZE,
};

// Never in a value the editor writes; each can load or run something, or
// hide text from the checks above.
const FORBIDDEN = /url\(|expression|image-set|\\|\/\*|[<>{}@!]/i;

function balancedQuotes(value: string): boolean {
  return (value.match(/'/g) ?? []).length % 2 === 0 && (value.match(/"/g) ?? []).length % 2 === 0;
}

/** Splits at semicolons outside quotes. */
function declarations(style: string): string[] {
  const out: string[] = [];
  let quote = '';
  let start = 0;
  for (let i = 0; i < style.length; i++) {
    const c = style[i];
    if (quote) {
      if (c === quote) quote = '';
    } else if (c === "'" || c === '"') {
      quote = c;
    } else if (c === ';') {
      out.push(style.slice(start, i));
      start = i + 1;
    }
  }
  out.push(style.slice(start));
  return out.filter((d) => d.trim() !== '');
}

function isAllowed(declaration: string): boolean {
  const colon = declaration.indexOf(':');
  if (colon < 0) return false;
  const name = declaration.slice(0, colon).trim().toLowerCase();
  const value = declaration.slice(colon + 1).trim();
  const check = ALLOWED[name];
  return !!check && value !== '' && !FORBIDDEN.test(value) && check(value);
}

/** The style text to keep: `style` itself when every declaration passes, else the passing ones; '' for none. */
export function filterStyle(style: string): string {
  const all = declarations(style);
  const kept = all.filter(isAllowed);
  if (kept.length === all.length && !FORBIDDEN.test(style)) return style;
  return kept.map((d) => d.trim()).join('; ');
}

// The schemes of the shell's open scope (config/open-url-scope.json; the
// fuzz runs check that no kept link falls outside it): a link the shell
// would refuse to open is dead text at best, so it keeps only its words.
const LINK_ADDRESS = /^(?:https?:|mailto:|tel:)/i;
const PICTURE_ADDRESS = /^(?:data:image\/|blob:)/i;

let purifier: ReturnType<typeof DOMPurify> | null = null;

function getPurifier(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier;
  const p = DOMPurify(window);
  // The profile is read once: handed to every call, it would be parsed into
  // its tag and attribute sets again for each page of a restore.
  p.setConfig(SANITIZE_PROFILE);
  p.addHook('afterSanitizeAttributes', (node) => {
    const el = node as Element;
    const style = el.getAttribute?.('style');
    if (style != null) {
      const kept = filterStyle(style);
      if (kept === '') el.removeAttribute('style');
      else if (kept !== style) el.setAttribute('style', kept);
    }
    // Only a link has an address to follow; the editor writes href nowhere
    // else, so elsewhere it is dropped whatever it holds.
    const href = el.getAttribute?.('href');
    if (href != null && (el.tagName !== 'A' || !LINK_ADDRESS.test(href.trim()))) el.removeAttribute('href');
    // Every src, a link's too, is a picture's address: only pictures load
    // anything, and a figure's own src attribute is the node's data.
    const src = el.getAttribute?.('src');
    if (src != null && !PICTURE_ADDRESS.test(src.trim())) el.removeAttribute('src');
  });
  purifier = p;
  return p;
}

const KEPT_TAGS: ReadonlySet<string> = new Set(TAGS);
const KEPT_ATTRIBUTES: ReadonlySet<string> = new Set(ATTRIBUTES);
const HTML_NAMESPACE = 'http://www.w3.org/1999/xhtml';
// Node types by number: in Node the DOM is lent as `window` alone, without
// its globals.
const ELEMENT_NODE = 1;
const TEXT_NODE = 3;

// Markup a whole document parses otherwise than a body's fragment does:
// a frameset replaces the body, the others open or close document parts.
const DOCUMENT_MARKUP = /<\/?(?:html|head|body|frameset)/i;
// A document drops end tags and some blanks that come before its body
// opens; text or a start tag opens it at once, as a fragment begins.
const OPENS_BODY_AT_ONCE = /^[\t\n\r ]*(?:[^\s<]|<[a-z])/i;

let scratch: HTMLElement | null | undefined;

/**
 * One element of an inert document (no scripts run, nothing loads), reused
 * for every page; null when the engine cannot give one that parses as the
 * full pass's documents do. Those have no doctype, and in that (quirks)
 * mode a table opened inside a paragraph stays in it. (WebKitGTK 2.50
 * leaves a document parsed from plain markup such as "<div></div>" in
 * standards mode; a body tag takes it through the full parser.)
 */
function getScratch(): HTMLElement | null {
  if (scratch !== undefined) return scratch;
  const doc = new window.DOMParser().parseFromString('<body>', 'text/html');
  scratch = doc.compatMode === 'BackCompat' ? doc.body.appendChild(doc.createElement('div')) : null;
  return scratch;
}

/** Whether the full pass keeps this attribute byte for byte. */
function isAttributeKept(tag: string, attr: Attr): boolean {
  const { name, value } = attr;
  // The full pass trims every value and writes a trimmed one back.
  if (attr.namespaceURI !== null || !KEPT_ATTRIBUTES.has(name) || value !== value.trim()) return false;
  if (!getPurifier().isValidAttribute(tag, name, value)) return false;
  if (name === 'style') return value !== '' && filterStyle(value) === value;
  if (name === 'href') return tag === 'a' && LINK_ADDRESS.test(value);
  if (name === 'src') return PICTURE_ADDRESS.test(value);
  return true;
}

/** Whether every node under `root` passes the profile unchanged: elements of the profile with kept attributes, and text. */
function isKeptWhole(root: Element): boolean {
  // In document order, by hand: a walker object costs more than the walk.
  let node: Node | null = root.firstChild;
  while (node) {
    if (node.nodeType === ELEMENT_NODE) {
      const el = node as Element;
      if (el.namespaceURI !== HTML_NAMESPACE || !KEPT_TAGS.has(el.localName)) return false;
      if (el.hasAttributes()) {
        const attributes = el.attributes;
        for (let i = 0; i < attributes.length; i++) if (!isAttributeKept(el.localName, attributes[i])) return false;
      }
      if (el.firstChild) {
        node = el.firstChild;
        continue;
      }
    } else if (node.nodeType !== TEXT_NODE) {
      return false;
    }
    let up: Node = node;
    while (up !== root && !up.nextSibling) up = up.parentNode!;
    if (up === root) return true;
    node = up.nextSibling;
  }
  return true;
}

/**
 * `html` as the full pass would answer it, when one parse shows that the
 * pass would keep every node as it is; null when the page needs the pass.
 */
export function quickSanitizedHtml(html: string): string | null {
  // Text without markup the full pass answers as it is, unparsed.
  if (!html.includes('<') || !OPENS_BODY_AT_ONCE.test(html) || DOCUMENT_MARKUP.test(html)) return null;
  const box = getScratch();
  if (!box) return null;
  box.innerHTML = html;
  const kept = isKeptWhole(box) ? box.innerHTML : null;
  box.replaceChildren();
  return kept;
}

/** `html` limited to the editor's vocabulary, as HTML text. */
export function sanitizeHtml(html: string): string {
  if (!html) return '';
  return quickSanitizedHtml(html) ?? purifiedHtml(html);
}

/** `html` through the full sanitiser pass alone; `sanitizeHtml` answers the same, mostly sooner. */
export function purifiedHtml(html: string): string {
  if (!html) return '';
  return getPurifier().sanitize(html) as string;
}
