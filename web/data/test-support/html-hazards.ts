// What stored page HTML must never hold, read back through a real DOM
// parser: the checks the sanitiser's fuzz runs assert over every output.
import OPEN_URL_SCOPE from '../../../config/open-url-scope.json';

const OPEN_SCHEMES = OPEN_URL_SCOPE.map((pattern) => pattern.slice(0, pattern.indexOf(':')).toLowerCase());
const PICTURE_ADDRESS = /^(?:data:image\/|blob:)/i;
const ACTIVE_TAGS = [
  'script',
  'style',
  'iframe',
  'object',
  'embed',
  'svg',
  'math',
  'form',
  'input',
  'button',
  'textarea',
  'select',
  'link',
  'meta',
  'base',
  'frame',
  'template',
  'noscript',
];
// Style text that could load an address, lay a box over the app or hide
// text from the style check.
const STYLE_HAZARD = /url\(|expression|image-set|position|@import|behavior|\\/i;

function schemeOf(address: string): string | null {
  const m = /^\s*([a-z][a-z0-9+.-]*):/i.exec(address);
  return m ? m[1].toLowerCase() : null;
}

/** The hazards found in `html` as short descriptions; empty when it is safe to store. */
export function htmlHazards(html: string, doc: Document): string[] {
  const template = doc.createElement('template');
  template.innerHTML = html;
  const found: string[] = [];
  for (const el of template.content.querySelectorAll('*')) {
    const tag = el.tagName.toLowerCase();
    if (ACTIVE_TAGS.includes(tag)) found.push(`<${tag}>`);
    for (const name of el.getAttributeNames()) {
      const value = el.getAttribute(name) ?? '';
      if (name.toLowerCase().startsWith('on')) found.push(`${tag} ${name}`);
      if (name === 'style' && STYLE_HAZARD.test(value)) found.push(`${tag} style="${value}"`);
      if (['srcset', 'xlink:href', 'formaction', 'action', 'background', 'poster', 'data', 'ping'].includes(name))
        found.push(`${tag} ${name}`);
    }
    const href = el.getAttribute('href');
    if (href !== null) {
      const scheme = schemeOf(href);
      if (tag !== 'a' || scheme === null || !OPEN_SCHEMES.includes(scheme)) found.push(`${tag} href="${href}"`);
    }
    const src = el.getAttribute('src');
    if (src !== null && !PICTURE_ADDRESS.test(src.trim())) found.push(`${tag} src="${src}"`);
  }
  return found;
}
