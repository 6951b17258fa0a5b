// Planning of the text flow between pages, as pure functions over documents.
// The flow itself (text-flow.ts) measures the laid-out page and asks these
// functions where to cut, what to carry and how to take it back; nothing
// here touches an editor or the screen, so every decision can be checked on
// plain documents.
//
// The flow state lives in the documents: `cont` on a page's first paragraph
// says it continues the previous page's last paragraph, `ovf` on a top-level
// block says the push carried it over.

import { DOMParser as PMDOMParser, Fragment, type Node as PMNode, type Schema } from '@tiptap/pm/model';
import { Transform } from '@tiptap/pm/transform';
import { docToHtml, htmlToDoc, wordBreakPositions } from './content';

/** How far the cut looks past white space after a paragraph split, in positions. */
const SPACE_LOOKAHEAD = 8;

export interface PushCut {
  /** Document position from which the tail runs to the end. */
  cut: number;
  /** The cut splits a paragraph: the tail's first paragraph continues this page's last one. */
  split: boolean;
}

/**
 * Where the push cuts a document whose last fitting position is `c`: a
 * textblock at `c` is cut there (after it when `c` is at its end); a list,
 * quote or table holding `c` moves whole. Spaces after a paragraph split stay
 * on this page. Null when there is nothing to cut.
 */
export function planPushCut(doc: PMNode, c: number): PushCut | null {
  const size = doc.content.size;
  const $c = doc.resolve(Math.max(0, Math.min(c, size)));
  let cut: number;
  let split = false;
  if ($c.depth === 0) {
    cut = $c.pos;
  } else if ($c.depth === 1 && $c.parent.isTextblock) {
    const block = $c.parent;
    if ($c.parentOffset >= block.content.size) {
      cut = $c.after(1);
    } else {
      cut = $c.pos;
      split = block.type.name === 'paragraph' && $c.parentOffset > 0;
    }
  } else {
    cut = $c.before(1);
  }
  if (cut <= 0 || cut >= size) return null;
  if (split) {
    const end = doc.resolve(cut).end(1);
    let spaces = 0;
    while (spaces < SPACE_LOOKAHEAD && cut + spaces < end) {
      const ch = doc.textBetween(cut + spaces, cut + spaces + 1);
      if (ch === '' || !/\s/.test(ch)) break;
      spaces++;
    }
    if (spaces > 0 && cut + spaces < end) cut += spaces;
  }
  return { cut, split };
}

/**
 * The document the push carries over: everything from the cut to the end
 * (or to `end`), every top-level block marked `ovf`, the first one also
 * `cont` when the cut split a paragraph.
 */
export function pushTail(doc: PMNode, { cut, split }: PushCut, end = doc.content.size): PMNode {
  const blocks: PMNode[] = [];
  doc.cut(cut, end).content.forEach((block, _offset, index) => {
    const attrs: Record<string, unknown> = { ...block.attrs, ovf: true };
    if (block.type.name === 'paragraph') attrs.cont = index === 0 && split ? true : null;
    blocks.push(block.type.create(attrs, block.content, block.marks));
  });
  return doc.type.create(doc.attrs, blocks);
}

/** True when HTML holds something to see once tags, "&nbsp;" and white space are gone. */
export function hasVisibleText(html: string): boolean {
  return (
    html
      .replace(/<[^>]*>/g, '')
      .replace(/&nbsp;/g, '')
      .replace(/\s/g, '') !== ''
  );
}

/**
 * Whether a pushed tail goes to the next page: always with the caret, with
 * visible text, or with more than one block. What is left is the end of the
 * final paragraph (white space, a line break or an empty line) and is dropped.
 */
export function shouldHandOver(tailHtml: string, blockCount: number, caretMoved: boolean): boolean {
  return caretMoved || hasVisibleText(tailHtml) || blockCount > 1;
}

// ---------------------------------------------------------------- pull back

/** The next page's first block when the pull may take it: with `join` any block, else one that came over. */
export function pullCandidate(work: PullWorkingCopy, join: boolean): PMNode | null {
  if (work.exhausted) return null;
  const first = work.doc.firstChild;
  if (!first) return null;
  if (!join && !first.attrs.cont && !first.attrs.ovf) return null;
  return first;
}

/** Word ends of a first paragraph (relative to its start), or none for any other block. */
export function pullWordBreaks(block: PMNode): number[] {
  return block.type.name === 'paragraph' ? wordBreakPositions(block, 0) : [];
}

export interface PullTarget {
  /** Where the words go in this page's document. */
  pos: number;
  /** Into this page's last paragraph (a continuation) rather than as a new paragraph. */
  join: boolean;
  /** A blank goes in front of the words, as the last paragraph does not end in white space. */
  space: boolean;
}

/** Where the words of the next page's first paragraph `first` go on the page `doc`. */
export function pullTarget(doc: PMNode, first: PMNode): PullTarget {
  const last = doc.lastChild;
  if (first.attrs.cont && last && last.type.name === 'paragraph' && last.content.size > 0) {
    return { pos: doc.content.size - 1, join: true, space: !/\s$/.test(last.textContent) };
  }
  return { pos: doc.content.size, join: false, space: false };
}

function clearedFlowAttrs(block: PMNode): Record<string, unknown> {
  const attrs: Record<string, unknown> = { ...block.attrs };
  if ('cont' in attrs) attrs.cont = null;
  if ('ovf' in attrs) attrs.ovf = null;
  return attrs;
}

/**
 * What the pull inserts for the first `m` words of `first`: inline content
 * for a join (with its leading blank when needed), else a new paragraph with
 * the block's attributes less the flow marks.
 */
export function pullPiece(schema: Schema, first: PMNode, breaks: readonly number[], m: number, target: PullTarget): Fragment {
  const words = first.content.cut(0, breaks[m - 1] - 1);
  if (target.join) return target.space ? Fragment.from(schema.text(' ')).append(words) : words;
  return Fragment.from(first.type.create(clearedFlowAttrs(first), words, first.marks));
}

/** A copy of a whole block for this page: same type, content and marks, flow marks cleared. */
export function pulledBlockCopy(block: PMNode): PMNode {
  return block.type.create(clearedFlowAttrs(block), block.content, block.marks);
}

/**
 * The next page's document as the pull works on it. Every removal is kept as
 * a (from, to) range so the same removals can be made on a live editor.
 */
export class PullWorkingCopy {
  private readonly transform: Transform;
  readonly removals: [number, number][] = [];
  /** The first paragraph was split: what is left of it continues this page. */
  split = false;

  constructor(doc: PMNode) {
    this.transform = new Transform(doc);
  }

  get doc(): PMNode {
    return this.transform.doc;
  }

  private remove(from: number, to: number): void {
    this.transform.delete(from, to);
    this.removals.push([from, to]);
  }

  /**
   * Every block the page had is taken. What the document holds then is the
   * empty paragraph the schema needs, which is not the page's to give.
   */
  exhausted = false;

  /** Takes the whole first block. */
  removeFirstBlock(): void {
    const first = this.doc.firstChild;
    if (!first) return;
    if (this.doc.childCount === 1) this.exhausted = true;
    this.remove(0, first.nodeSize);
  }

  /** Takes the first paragraph's content up to `wordEnd` (a word-break position). */
  removeLeadingWords(wordEnd: number): void {
    this.remove(1, wordEnd);
    this.split = true;
  }

  /** True when the result must mark its first paragraph as a continuation. */
  needsContinuationMark(): boolean {
    return this.split && this.doc.firstChild?.type.name === 'paragraph';
  }

  /** The final document: the removals, and `cont` on the first paragraph after a split. */
  result(): PMNode {
    if (!this.needsContinuationMark()) return this.doc;
    const first = this.doc.firstChild!;
    return this.doc.copy(this.doc.content.replaceChild(0, first.type.create({ ...first.attrs, cont: true }, first.content, first.marks)));
  }
}

/** A page that counts as empty for the join: at most one block and no text but white space. */
export function isEmptyPage(doc: PMNode): boolean {
  return doc.childCount <= 1 && doc.textContent.trim() === '';
}

// ---------------------------------------------------------------- receiving a push

export interface PrependPlan {
  /** What replaces the range [0, replaceTo) of the receiving document. */
  content: Fragment;
  replaceTo: number;
  /** Position just after the carried text in the result: where the caret continues. */
  caretPos: number;
}

/**
 * How carried blocks go in front of the receiving page. When that page's
 * first paragraph continues the page the text came from and the carried text
 * ends in a paragraph, both are one paragraph again: the carried paragraph
 * takes the continuation's content, so no paragraph break appears that the
 * user never typed.
 */
export function planPrepend(tail: Fragment, next: PMNode): PrependPlan {
  const first = next.firstChild;
  const last = tail.lastChild;
  if (first && last && first.type.name === 'paragraph' && first.attrs.cont && last.type.name === 'paragraph') {
    // Trailing blanks do not survive the carried HTML; one blank goes back between words, as the pull does.
    const blank = last.content.size > 0 && !/\s$/.test(last.textContent) && !/^\s/.test(first.textContent);
    const carried = blank ? last.content.append(Fragment.from(last.type.schema.text(' '))) : last.content;
    const merged = last.type.create(last.attrs, carried.append(first.content), last.marks);
    return {
      content: tail.replaceChild(tail.childCount - 1, merged),
      replaceTo: first.nodeSize,
      caretPos: tail.size - last.nodeSize + 1 + last.content.size,
    };
  }
  return { content: tail, replaceTo: 0, caretPos: Math.max(1, tail.size - 1) };
}

/** Drops `cont` from every paragraph but the first, as a live editor would. */
function withContinuationOnlyFirst(doc: PMNode): PMNode {
  const blocks: PMNode[] = [];
  doc.forEach((block, _offset, index) => {
    blocks.push(
      index > 0 && block.type.name === 'paragraph' && block.attrs.cont
        ? block.type.create({ ...block.attrs, cont: null }, block.content, block.marks)
        : block,
    );
  });
  return doc.copy(Fragment.from(blocks));
}

/**
 * The blocks of a tail HTML, blanks kept. The ordinary reading of HTML drops
 * blanks at the start and end of a paragraph; pushed text must arrive as it
 * left, or a blank typed just before the cut (where the caret goes on
 * typing) would be lost.
 */
export function parseCarriedHtml(schema: Schema, html: string): Fragment {
  const div = document.implementation.createHTMLDocument('').createElement('div');
  div.innerHTML = html;
  return PMDOMParser.fromSchema(schema).parse(div, { preserveWhitespace: true }).content;
}

/**
 * The stored HTML of a page that receives pushed text while it has no live
 * editor: the carried blocks in front of its own text, joined as `planPrepend`
 * joins them in a live editor; and the position just after the carried text,
 * where a caret that went along continues once the page is shown.
 */
export function prependOverflowRecord(schema: Schema, tailHtml: string, storedHtml: string): { html: string; caretPos: number } {
  const tail = parseCarriedHtml(schema, tailHtml);
  const next = htmlToDoc(schema, storedHtml);
  if (storedHtml.trim() === '') return { html: docToHtml(schema, next.copy(tail)), caretPos: Math.max(1, tail.size - 1) };
  const plan = planPrepend(tail, next);
  const joined = next.copy(plan.content.append(next.content.cut(plan.replaceTo)));
  return { html: docToHtml(schema, withContinuationOnlyFirst(joined)), caretPos: plan.caretPos };
}

/** The stored HTML of `prependOverflowRecord`. */
export function prependOverflowHtml(schema: Schema, tailHtml: string, storedHtml: string): string {
  return prependOverflowRecord(schema, tailHtml, storedHtml).html;
}
