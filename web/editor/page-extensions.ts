// The extensions of a page's editor, in the order the page depends on: the
// starter kit's nodes and marks first, then links, the application's own
// extensions, text style, tables, alignment, the placeholder, and last the
// continuation marks and pictures in the text, which read the rest.

import { PasteRule, type AnyExtension } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import Link from '@tiptap/extension-link';
import { Color, FontFamily, FontSize, TextStyle } from '@tiptap/extension-text-style';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import TextAlign from '@tiptap/extension-text-align';
import { Placeholder } from '@tiptap/extensions';
import { test as isLinkifiable } from 'linkifyjs';
import { isOpenableUrl } from '../shell/open-external';
import { Continuation } from './extensions/continuation';
import { Highlight } from './extensions/highlight';
import { PageImage, type FixPictureRequest } from './extensions/page-image';
import { SpreadSelection } from './extensions/spread-selection';
import { TEXT_COLUMN_WIDTH } from './page-geometry';

export const EDITOR_PLACEHOLDER = 'Start writing…';

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/**
 * True for an address a page may keep as a link: one the shell's opener
 * accepts (an absolute http, https, mailto or tel address), or a bare web
 * address ("example.com") that the link recogniser reads as http (or an
 * e-mail address, read as mailto). Anything else (ftp:, javascript:, file:,
 * data:, custom schemes, relative paths) stays plain text, so no link is
 * shown that could not be opened.
 */
export function isLinkAddressAllowed(url: string): boolean {
  const trimmed = url.trim();
  if (SCHEME.test(trimmed)) return isOpenableUrl(trimmed);
  if (trimmed === '') return false;
  if (isLinkifiable(trimmed, 'email')) return true;
  return isLinkifiable(trimmed, 'url') && isOpenableUrl(`http://${trimmed}`);
}

/**
 * False only for text in which the link recogniser finds no address: each
 * of its addresses holds a dot, a colon or an at sign, or is "localhost".
 */
export function mayHoldAddress(text: string): boolean {
  return /[.:@]|localhost/i.test(text);
}

/**
 * The paste rules of links, run only over text that may hold an address.
 * linkifyjs 4 scans every character of the pasted text into tokens, and the
 * rule runs over the pasted paragraph and again over its text: for 20,000
 * words of plain prose that was most of the time the paste took.
 */
function skipTextWithoutAddress(rules: PasteRule[]): PasteRule[] {
  return rules.map((rule) => {
    const { find, handler } = rule;
    if (typeof find !== 'function') return rule;
    return new PasteRule({ find: (text, event) => (mayHoldAddress(text) ? find(text, event) : null), handler });
  });
}

export interface PageExtensionOptions {
  /** The notebook's current line unit, read whenever a picture is laid out. */
  unit: () => number;
  /** "Fixed on page" for pictures in the text. */
  onFix: ((request: FixPictureRequest) => void) | null;
}

/** The 16 extensions of a page editor, in order. */
export function pageExtensions({ unit, onFix }: PageExtensionOptions): AnyExtension[] {
  return [
    StarterKit.configure({ heading: { levels: [1, 2, 3] }, link: false }),
    // The library ties inclusiveness to autolink; typing at a link's end must not extend it.
    Link.extend({
      inclusive: () => false,
      addPasteRules() {
        return skipTextWithoutAddress(this.parent?.() ?? []);
      },
    }).configure({
      openOnClick: false,
      autolink: true,
      linkOnPaste: true,
      isAllowedUri: (url) => isLinkAddressAllowed(url),
      shouldAutoLink: (url) => isLinkAddressAllowed(url),
    }),
    SpreadSelection,
    Highlight,
    TextStyle,
    FontFamily,
    FontSize,
    Color,
    Table.configure({ resizable: true }),
    TableRow,
    TableHeader,
    TableCell,
    TextAlign.configure({ types: ['heading', 'paragraph'] }),
    Placeholder.configure({ placeholder: EDITOR_PLACEHOLDER }),
    Continuation,
    PageImage.configure({ unit, maxWidth: TEXT_COLUMN_WIDTH, onFix }),
  ];
}
