// A picture that stands inside the text flow. Its figure is always a whole
// number of line units high, so the text below a picture stays on the ruled
// lines. The live view adds a bar ("Fixed on page", delete) and a resize
// grip; a resize is shown without transactions and written once on release.

import { Node, mergeAttributes, type Editor } from '@tiptap/core';
import { NodeSelection } from '@tiptap/pm/state';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { NodeView } from '@tiptap/pm/view';
import { roundUpToLineGrid } from '../content';
import { BASE_LINE_UNIT, TEXT_COLUMN_WIDTH } from '../page-geometry';

export const PAGE_IMAGE_DEFAULT_WIDTH = 240;
export const PAGE_IMAGE_DEFAULT_HEIGHT = 180;
/** Narrowest a picture in the text can be resized to. */
export const PAGE_IMAGE_MIN_WIDTH = 40;

/** What "Fixed on page" hands to its action. */
export interface FixPictureRequest {
  editor: Editor;
  pos: number;
  src: string;
  width: number;
  height: number;
  figure: HTMLElement;
}

export interface PageImageOptions {
  /** The current line unit in page units. */
  unit: () => number;
  /** Widest the grip may make the picture. */
  maxWidth: number;
  /** The fix-on-page action, none by default. */
  onFix: ((request: FixPictureRequest) => void) | null;
}

const PICTURE_SRC = /^data:image\/(?:png|jpg|jpeg|gif|webp);/i;

/**
 * True for the src of a picture in the text: a PNG, JPEG, GIF or WebP data
 * URL, in any letter case. Looser than the backup format's picture test,
 * because pasted HTML is read here.
 */
function isTextPictureSrc(src: unknown): src is string {
  return typeof src === 'string' && PICTURE_SRC.test(src);
}

function firstImg(el: HTMLElement): HTMLImageElement | null {
  return el.querySelector('img');
}

function sizeAttr(el: HTMLElement, name: 'width' | 'height', fallback: number): number {
  const raw = firstImg(el)?.getAttribute(name);
  const n = raw == null ? NaN : Number(raw);
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

export const PageImage = Node.create<PageImageOptions>({
  name: 'pageImage',
  group: 'block',
  atom: true,
  selectable: true,
  draggable: false,

  addOptions() {
    return { unit: () => BASE_LINE_UNIT, maxWidth: TEXT_COLUMN_WIDTH, onFix: null };
  },

  addAttributes() {
    return {
      src: { default: '', parseHTML: (el: HTMLElement) => firstImg(el)?.getAttribute('src') ?? '' },
      width: {
        default: PAGE_IMAGE_DEFAULT_WIDTH,
        parseHTML: (el: HTMLElement) => sizeAttr(el, 'width', PAGE_IMAGE_DEFAULT_WIDTH),
      },
      height: {
        default: PAGE_IMAGE_DEFAULT_HEIGHT,
        parseHTML: (el: HTMLElement) => sizeAttr(el, 'height', PAGE_IMAGE_DEFAULT_HEIGHT),
      },
    };
  },

  parseHTML() {
    return [
      {
        tag: 'figure[data-pageimage]',
        getAttrs: (el) => (isTextPictureSrc(firstImg(el as HTMLElement)?.getAttribute('src')) ? null : false),
      },
    ];
  },

  renderHTML({ node, HTMLAttributes }) {
    const w = String(Math.round(node.attrs.width));
    const h = String(Math.round(node.attrs.height));
    const grid = roundUpToLineGrid(node.attrs.height, this.options.unit());
    return [
      'figure',
      mergeAttributes(HTMLAttributes, { 'data-pageimage': '1', class: 'pn-figure', style: `height:${grid}px` }),
      ['img', { src: node.attrs.src, width: w, height: h, alt: 'Picture', draggable: 'false', style: `width:${w}px;height:${h}px` }],
    ];
  },

  addNodeView() {
    return ({ node, getPos, editor }) =>
      new PageImageView(node, typeof getPos === 'function' ? getPos : () => undefined, editor, this.options);
  },
});

/** Rendered width over layout width of the figure; 1 when it cannot be measured. */
function figureScale(figure: HTMLElement): number {
  const rendered = figure.getBoundingClientRect().width;
  if (!(rendered > 0)) return 1;
  return rendered / Math.max(1, figure.offsetWidth);
}

/** Width the grip gives for a pointer at x, from a press at x0 on a picture w0 wide, at scale s. */
export function gripWidth(w0: number, x0: number, x: number, s: number, maxWidth: number): number {
  return Math.max(PAGE_IMAGE_MIN_WIDTH, Math.min(maxWidth, w0 + (x - x0) / s));
}

class PageImageView implements NodeView {
  dom: HTMLElement;
  private img: HTMLImageElement;
  private bar: HTMLElement;
  private grip: HTMLElement;

  constructor(
    private node: PMNode,
    private getPos: () => number | undefined,
    private editor: Editor,
    private options: PageImageOptions,
  ) {
    const doc = document;
    this.dom = doc.createElement('figure');
    this.dom.className = 'pn-figure';
    this.dom.setAttribute('data-pageimage', '1');
    this.dom.contentEditable = 'false';

    this.img = doc.createElement('img');
    this.img.alt = 'Picture';
    this.img.draggable = false;

    this.bar = doc.createElement('div');
    this.bar.className = 'pn-bar';
    const fix = doc.createElement('button');
    fix.type = 'button';
    fix.className = 'pn-fix';
    fix.textContent = 'Fixed on page';
    fix.title = 'Take this picture out of the text so it stays exactly where you put it';
    const del = doc.createElement('button');
    del.type = 'button';
    del.className = 'pn-del';
    del.textContent = '×';
    del.title = 'Delete picture';
    del.setAttribute('aria-label', 'Delete picture');
    this.bar.append(fix, del);

    this.grip = doc.createElement('div');
    this.grip.className = 'pn-grip';
    this.grip.title = 'Drag to resize';

    this.dom.append(this.img, this.bar, this.grip);
    this.show(node.attrs.width, node.attrs.height);
    this.img.src = node.attrs.src;

    this.dom.addEventListener('click', (e) => {
      const target = e.target as Element;
      if (target === this.img || target === this.dom) this.selectSelf();
    });
    for (const button of [fix, del]) button.addEventListener('mousedown', (e) => e.preventDefault());
    del.addEventListener('click', () => this.deleteSelf());
    fix.addEventListener('click', () => this.fixOnPage());
    this.grip.addEventListener('pointerdown', (e) => this.startResize(e));
  }

  private show(width: number, height: number): void {
    this.img.style.width = `${width}px`;
    this.img.style.height = `${height}px`;
    this.dom.style.height = `${roundUpToLineGrid(height, this.options.unit())}px`;
  }

  private position(): number | null {
    const pos = this.getPos();
    return typeof pos === 'number' && pos >= 0 ? pos : null;
  }

  private selectSelf(): void {
    const pos = this.position();
    if (pos === null) return;
    const { state } = this.editor.view;
    this.editor.view.dispatch(state.tr.setSelection(NodeSelection.create(state.doc, pos)));
  }

  private deleteSelf(): void {
    const pos = this.position();
    if (pos === null) return;
    const { state } = this.editor.view;
    this.editor.view.dispatch(state.tr.delete(pos, pos + this.node.nodeSize));
    this.editor.commands.focus();
  }

  private fixOnPage(): void {
    const pos = this.position();
    if (pos === null || !this.options.onFix) return;
    this.options.onFix({
      editor: this.editor,
      pos,
      src: this.node.attrs.src,
      width: this.node.attrs.width,
      height: this.node.attrs.height,
      figure: this.dom,
    });
  }

  private startResize(e: PointerEvent): void {
    if (this.position() === null) return;
    e.preventDefault();
    e.stopPropagation();
    try {
      this.grip.setPointerCapture(e.pointerId);
    } catch {
      // A synthetic or already released pointer cannot be captured; the drag still works.
    }
    const x0 = e.clientX;
    const w0 = this.node.attrs.width as number;
    const h0 = this.node.attrs.height as number;
    const s = figureScale(this.dom);
    let w = w0;
    let h = h0;
    const move = (ev: PointerEvent) => {
      w = gripWidth(w0, x0, ev.clientX, s, this.options.maxWidth);
      h = (w * h0) / w0;
      this.show(w, h);
    };
    const end = () => {
      this.grip.removeEventListener('pointermove', move);
      this.grip.removeEventListener('pointerup', end);
      this.grip.removeEventListener('pointercancel', end);
      const pos = this.position();
      const width = Math.round(w);
      const height = Math.round(h);
      if (pos === null || (width === w0 && height === h0)) {
        this.show(this.node.attrs.width, this.node.attrs.height);
        return;
      }
      const { state } = this.editor.view;
      this.editor.view.dispatch(state.tr.setNodeMarkup(pos, undefined, { ...this.node.attrs, width, height }));
    };
    this.grip.addEventListener('pointermove', move);
    this.grip.addEventListener('pointerup', end);
    this.grip.addEventListener('pointercancel', end);
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    if (node.attrs.src !== this.node.attrs.src) this.img.src = node.attrs.src;
    this.node = node;
    this.show(node.attrs.width, node.attrs.height);
    return true;
  }

  selectNode(): void {
    this.dom.classList.add('selected');
  }

  deselectNode(): void {
    this.dom.classList.remove('selected');
  }

  stopEvent(event: Event): boolean {
    const target = event.target as globalThis.Node | null;
    return !!target && (this.grip.contains(target) || this.bar.contains(target));
  }

  ignoreMutation(): boolean {
    return true;
  }
}
