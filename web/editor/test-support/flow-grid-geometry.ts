/**
 * Test fixture: a deterministic page layout for the text flow. Text is set
 * in a fixed number of characters per line with greedy word wrapping (white
 * space hangs at the line end, a hard break ends its line), every textblock
 * takes at least one line, a picture takes its height in lines, and blocks
 * stack in document order. The page holds `rows` lines of `line` pixels.
 * Imported by tests only; the real layout is tested in the browser.
 */
import type { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { FlowGeometry } from '../flow-measure';
import { FIT_TOLERANCE } from '../flow-measure';

export interface GridOptions {
  rows: number;
  /** Characters per line. */
  columns: number;
  /** Pixels per line. */
  line?: number;
  /** Lines a blank following page holds; without it the page cannot tell where later pages break. */
  blankRows?: number;
}

/** Line index (from the block's first line) of every content offset 0 … size of a textblock. */
function wrapTextblock(block: PMNode, columns: number): { lineOf: number[]; lines: number } {
  // One cell per content offset: its character, or "\n" for a hard break and other inline atoms.
  const cells: string[] = [];
  block.forEach((child) => {
    if (child.isText) for (const ch of child.text ?? '') cells.push(ch);
    else cells.push('\n');
  });
  const lineOf = new Array<number>(cells.length + 1).fill(0);
  let line = 0;
  let col = 0;
  let i = 0;
  while (i < cells.length) {
    if (cells[i] === '\n') {
      lineOf[i] = line;
      line++;
      col = 0;
      i++;
      continue;
    }
    let j = i;
    while (j < cells.length && cells[j] !== '\n' && !/\s/.test(cells[j])) j++;
    const word = j - i;
    if (col > 0 && col + word > columns) {
      line++;
      col = 0;
    }
    // A word longer than the line is broken at the column.
    for (let k = i; k < j; k++) {
      if (col >= columns) {
        line++;
        col = 0;
      }
      lineOf[k] = line;
      col++;
    }
    i = j;
    // White space after a word hangs at the end of its line.
    while (i < cells.length && cells[i] !== '\n' && /\s/.test(cells[i])) {
      lineOf[i] = line;
      col++;
      i++;
    }
  }
  const n = cells.length;
  lineOf[n] = n > 0 ? lineOf[n - 1] + (cells[n - 1] === '\n' ? 1 : 0) : 0;
  return { lineOf, lines: lineOf[n] + 1 };
}

/** Line of every document position and the number of lines the document takes. */
export function layoutDocument(doc: PMNode, columns: number): { lineAt: number[]; lines: number } {
  const size = doc.content.size;
  const lineAt = new Array<number>(size + 1).fill(NaN);
  let y = 0;
  doc.descendants((node, pos) => {
    if (node.isTextblock) {
      const { lineOf, lines } = wrapTextblock(node, columns);
      lineAt[pos] = y;
      for (let o = 0; o <= node.content.size; o++) lineAt[pos + 1 + o] = y + lineOf[o];
      y += lines;
      return false;
    }
    if (node.isAtom && node.isBlock) {
      const lines = node.type.name === 'pageImage' ? Math.max(1, Math.ceil(Number(node.attrs.height) / 32)) : 1;
      lineAt[pos] = y;
      y += lines;
      lineAt[pos + node.nodeSize] = y - 1;
      return false;
    }
    return true;
  });
  // Positions between blocks take the line of what follows them, at the end that of what precedes.
  let after = NaN;
  for (let p = size; p >= 0; p--) {
    if (Number.isNaN(lineAt[p])) lineAt[p] = after;
    else after = lineAt[p];
  }
  let before = 0;
  for (let p = 0; p <= size; p++) {
    if (Number.isNaN(lineAt[p])) lineAt[p] = before;
    else before = lineAt[p];
  }
  return { lineAt, lines: y };
}

/** A geometry for `measure` that lays the editor's current document out on the grid. */
export function gridGeometry({ rows, columns, line = 10, blankRows }: GridOptions): (editor: Editor) => FlowGeometry | null {
  return (editor) => {
    if (editor.isDestroyed) return null;
    const wrapBottom = rows * line;
    const layout = () => layoutDocument(editor.state.doc, columns);
    return {
      line,
      wrapBottom,
      limit: wrapBottom + FIT_TOLERANCE * line,
      contentBottom: () => Math.max(rows, layout().lines) * line,
      lineBottom: (pos) => {
        const { lineAt } = layout();
        const l = lineAt[Math.max(0, Math.min(pos, lineAt.length - 1))];
        return (l + 1) * line;
      },
      lastBlockBottom: () => layout().lines * line,
      ...(blankRows === undefined
        ? {}
        : {
            blankSpan: blankRows * line,
            lineTop: (pos: number) => layout().lineAt[Math.max(0, Math.min(pos, editor.state.doc.content.size))] * line,
          }),
    };
  };
}
