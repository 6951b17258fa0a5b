// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import type { Page, PlacedShape } from '../data/records';
import { notebook as makeNotebook, page as makePage } from '../data/test-support/fixtures';
import { StaticPage } from './StaticPage';
import { ShapeView } from './ShapeView';
import { HEART_PATH, SHAPE_POLYGONS } from './shape-geometry';
import { wrapFloatBoxes } from './wrap-floats';

const notebook = makeNotebook({ id: 'n', title: 'N', createdAt: 1, updatedAt: 1 });

function page(over: Partial<Page> = {}): Page {
  return makePage('n', 3, { id: 'p1', contentHTML: '<p>hello</p>', ...over });
}

function shape(over: Partial<PlacedShape>): PlacedShape {
  return { id: 's', kind: 'rectangle', x: 100, y: 100, width: 100, height: 60, rotation: 0, color: '#112233', wrap: true, ...over };
}

let made: string[];
let revoked: string[];
beforeEach(() => {
  made = [];
  revoked = [];
  let n = 0;
  URL.createObjectURL = vi.fn(() => {
    const url = `blob:test/${++n}`;
    made.push(url);
    return url;
  });
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
});
afterEach(cleanup);

describe('StaticPage', () => {
  it('draws the page in order with its classes and geometry', () => {
    const { container } = render(
      <StaticPage
        page={page({ bookmarked: true, showDate: true, showTitle: true, title: 'T', tags: ['a', 'b'], showTags: true })}
        side="left"
        notebook={{ ...notebook, lineSpacing: 1.25 }}
      />,
    );
    const el = container.firstElementChild as HTMLElement;
    expect(el.className).toBe('page left');
    expect([el.style.width, el.style.height, el.style.getPropertyValue('--line-unit'), el.style.getPropertyValue('--body-top')]).toEqual([
      '560px',
      '760px',
      '40px',
      '53px',
    ]);
    expect([...el.children].map((c) => c.className)).toEqual([
      'paper-lines',
      'page-body has-tags',
      'page-tags-row page-tags-static',
      'page-number',
      'ribbon',
      'page-shade',
    ]);
    expect(el.querySelectorAll('.paper-lines .rule')).toHaveLength(16);
    expect(el.querySelector('.page-tags-static')!.textContent).toBe('a, b');
    expect(el.querySelector('.page-title-static')!.textContent).toBe('T');
    expect(el.querySelector('.page-number')!.textContent).toBe('3');
    expect(el.querySelector('.editor-wrap > .tiptap-content > .ProseMirror')!.innerHTML).toBe('<p>hello</p>');
  });

  it.each(['', '2024-13-45', 'not a date'])('shows the date row of %j as an empty line', (date) => {
    const { container } = render(<StaticPage page={page({ date, showDate: true })} side="right" notebook={notebook} />);
    const row = container.querySelector('.page-meta-row.page-date')!;
    expect(row).not.toBeNull();
    expect(row.textContent).toBe('');
  });

  it('keeps the tags line free without drawing an empty tags row', () => {
    const { container } = render(<StaticPage page={page({ pageNumber: 1 })} side="right" notebook={notebook} />);
    expect(container.querySelector('.page-body')!.className).toBe('page-body has-tags');
    expect(container.querySelector('.page-tags-row')).toBeNull();
  });

  it('plain leaves out the ruled layer; hidden lines give an empty one', () => {
    const plain = render(<StaticPage page={page()} side="left" notebook={notebook} plain />);
    expect(plain.container.querySelector('.page')!.className).toBe('page left plain');
    expect(plain.container.querySelector('.paper-lines')).toBeNull();
    cleanup();
    const off = render(<StaticPage page={page()} side="left" notebook={{ ...notebook, showRuledLines: false }} />);
    expect(off.container.querySelector('.paper-lines')!.children).toHaveLength(0);
  });

  it('draws page HTML without scripts, handlers or style elements', () => {
    const html =
      '<p onclick="alert(1)">a<img src="x" onerror="alert(2)"></p><script>alert(3)</script><style>.page{display:none}</style><p><mark data-highlight="#a8f0a0">m</mark></p>';
    const { container } = render(<StaticPage page={page({ contentHTML: html })} side="left" notebook={notebook} />);
    const text = container.querySelector('.ProseMirror')!;
    expect(text.querySelector('script, style')).toBeNull();
    expect(text.innerHTML).not.toMatch(/onclick|onerror/);
    expect(text.querySelector('mark')!.getAttribute('data-highlight')).toBe('#a8f0a0');
  });

  it('draws shapes, pictures and ink from their blobs and revokes the URLs on unmount', () => {
    const blob = new Blob(['x']);
    const p = page({
      shapes: [shape({ id: 's1', rotation: 30 }), shape({ id: 's2', kind: 'note', wrap: false, text: 'hi', fill: 'bad' })],
      images: [{ id: 'i1', blob, x: 5, y: 6, width: 70, height: 80, rotation: 90 }],
      ink: new Blob(['ink']),
    });
    const { container, unmount } = render(<StaticPage page={p} side="left" notebook={notebook} />);
    const wraps = container.querySelectorAll<HTMLElement>('.page-shape-wrap');
    expect(wraps).toHaveLength(2);
    expect([wraps[0].style.left, wraps[0].style.top, wraps[0].style.width, wraps[0].style.transform]).toEqual([
      '100px',
      '100px',
      '100px',
      'rotate(30deg)',
    ]);
    expect(container.querySelectorAll('.wrap-float')).toHaveLength(1);
    const img = container.querySelector<HTMLImageElement>('img.page-image')!;
    expect([img.getAttribute('src'), img.alt, img.style.transform]).toEqual([made[0], '', 'rotate(90deg)']);
    expect(container.querySelector('img.ink-static')!.getAttribute('src')).toBe(made[1]);
    expect(container.querySelector<HTMLElement>('.note-face')!.style.background).toMatch(/255, 243, 163|#fff3a3/);
    unmount();
    expect(revoked.sort()).toEqual([...made].sort());
  });

  it('does not make a picture URL again when only the blob object changes', () => {
    const p = page({ images: [{ id: 'i1', blob: new Blob(['abc']), x: 0, y: 0, width: 10, height: 10, rotation: 0 }] });
    const { rerender } = render(<StaticPage page={p} side="left" notebook={notebook} />);
    rerender(<StaticPage page={{ ...p, images: [{ ...p.images[0], blob: new Blob(['abc']) }] }} side="left" notebook={notebook} />);
    expect(made).toHaveLength(1);
    rerender(<StaticPage page={{ ...p, images: [{ ...p.images[0], blob: new Blob(['abcd']) }] }} side="left" notebook={notebook} />);
    expect(made).toHaveLength(2);
    expect(revoked).toEqual([made[0]]);
  });
});

describe('ShapeView', () => {
  const outline = (kind: string) => {
    const { container } = render(<ShapeView shape={shape({ kind: kind as PlacedShape['kind'] })} />);
    const svg = container.querySelector('svg.shape-svg');
    const el = svg?.firstElementChild;
    const out = { svg: svg && [svg.getAttribute('viewBox'), svg.getAttribute('preserveAspectRatio')], el: el?.tagName, el2: el };
    return out;
  };

  it.each(Object.entries(SHAPE_POLYGONS))('%s is a polygon with its points and a non-scaling 3-unit stroke', (kind, points) => {
    const { svg, el, el2 } = outline(kind);
    expect(svg).toEqual(['0 0 100 100', 'none']);
    expect(el).toBe('polygon');
    expect(['points', 'fill', 'stroke', 'stroke-width', 'stroke-linejoin', 'vector-effect'].map((a) => el2!.getAttribute(a))).toEqual([
      points,
      'none',
      '#112233',
      '3',
      'round',
      'non-scaling-stroke',
    ]);
    cleanup();
  });

  it.each([
    ['rectangle', 'rect', { x: '2', y: '2', width: '96', height: '96', rx: null }],
    ['rounded', 'rect', { rx: '18' }],
    ['ellipse', 'ellipse', { cx: '50', cy: '50', rx: '48', ry: '48' }],
    ['heart', 'path', { d: HEART_PATH }],
    ['cloud', 'polygon', { points: SHAPE_POLYGONS.triangle }],
  ])('%s draws a %s', (kind, tag, attrs) => {
    const { el, el2 } = outline(kind);
    expect(el).toBe(tag);
    for (const [k, v] of Object.entries(attrs)) expect(el2!.getAttribute(k)).toBe(v);
    cleanup();
  });

  it('a line is a bar in its colour, a note its face', () => {
    const { container } = render(
      <>
        <ShapeView shape={shape({ kind: 'line' })} />
        <ShapeView shape={shape({ kind: 'note', text: undefined, fill: '#cde9ff' })} />
      </>,
    );
    expect(container.querySelector<HTMLElement>('.shape-line')!.style.background).toMatch(/17, 34, 51|#112233/);
    const face = container.querySelector<HTMLElement>('.note-face')!;
    expect([...face.children].map((c) => c.className)).toEqual(['note-grip', 'note-text']);
    expect(face.querySelector('.note-text')!.textContent).toBe('');
  });
});

describe('wrap floats', () => {
  it.each([
    ['left half', shape({ x: 100, width: 100 }), { side: 'left', width: 100 + 16 + 36 }],
    ['centre exactly at 280 floats right', shape({ x: 230, width: 100 }), { side: 'right', width: 100 + 16 + 186 }],
    ['beyond the column edge', shape({ x: 20, width: 60 }), { side: 'left', width: 76 }],
    ['right edge past 516', shape({ x: 480, width: 70 }), { side: 'right', width: 86 }],
  ])('%s', (_name, s, expected) => {
    const [box] = wrapFloatBoxes([s]);
    expect({ side: box.side, width: box.width }).toEqual(expected);
    expect(box.height).toBe(s.height + 16);
  });

  it.each([
    [100, 36, 56],
    [40, 36, 0],
    [44, 36, 0],
    [300, 120, 172],
  ])('a shape at y %s under a wrap top of %s gets a top margin of %s', (y, top, margin) => {
    expect(wrapFloatBoxes([shape({ y })], top)[0].marginTop).toBe(margin);
  });

  it('only shapes that wrap, in list order', () => {
    const boxes = wrapFloatBoxes([shape({ id: 'a', wrap: false }), shape({ id: 'b', x: 400 }), shape({ id: 'c', x: 70 })]);
    expect(boxes.map((b) => b.side)).toEqual(['right', 'left']);
  });
});
