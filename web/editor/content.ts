// Helpers that work on editor content without an editor: parsing and
// writing a page's HTML in a given schema, word breaks for the pull-back of
// the text flow, and the line grid that pictures in the text are rounded to.

import { DOMParser as PMDOMParser, DOMSerializer, Fragment, Node as PMNode, type Schema } from '@tiptap/pm/model';

/**
 * A document with no browsing context. HTML put into it never loads, runs or
 * fires anything (an <img onerror> stays inert), and the live document is
 * never touched.
 */
function inertDocument(): Document {
  return document.implementation.createHTMLDocument('');
}

/** The full document the schema's DOM parser reads from `html`. */
export function htmlToDoc(schema: Schema, html: string): PMNode {
  const div = inertDocument().createElement('div');
  div.innerHTML = html;
  return PMDOMParser.fromSchema(schema).parse(div);
}

/** The HTML of the document's content, the same the editor itself writes. */
export function docToHtml(schema: Schema, doc: PMNode): string {
  const inert = inertDocument();
  const div = inert.createElement('div');
  div.appendChild(DOMSerializer.fromSchema(schema).serializeFragment(doc.content, { document: inert }));
  return div.innerHTML;
}

const WORD_WITH_TRAILING_SPACE = /\S+\s*/g;

/**
 * Positions just after each word with its trailing white space, and just
 * after each inline atom, among the children of `node` whose content starts
 * at base + 1. White space at the start of a text is never a break of its own.
 */
export function wordBreakPositions(node: PMNode | Fragment, base: number): number[] {
  const content = node instanceof Fragment ? node : node.content;
  const out: number[] = [];
  content.forEach((child, offset) => {
    const p = base + 1 + offset;
    if (child.isText) {
      const text = child.text ?? '';
      for (const match of text.matchAll(WORD_WITH_TRAILING_SPACE)) out.push(p + match.index + match[0].length);
    } else {
      out.push(p + child.nodeSize);
    }
  });
  return out;
}

/** The height rounded up to whole line units, at least one: max(unit, ceil(height / unit) × unit). */
export function roundUpToLineGrid(height: number, unit: number): number {
  return Math.max(unit, Math.ceil(height / unit) * unit);
}
