import { describe, expect, it } from 'vitest';
import { canvasPoint, createWriteChain, eraserIndicatorBox, inkCursor, SnapshotHistory, strokeWidth } from './ink-strokes';

describe('stroke width in canvas pixels', () => {
  it.each([
    ['a mouse pen at size 3', 'pen', 3, 'mouse', 0.5, 6],
    ['a mouse eraser at size 3', 'eraser', 3, 'mouse', 0.5, 24],
    ['a hovering pen (pressure 0) draws at factor 1', 'pen', 3, 'pen', 0, 6],
    ['a pen at full pressure draws 1.6 times as wide', 'pen', 3, 'pen', 1, 9.6],
    ['a pen at half pressure', 'pen', 5, 'pen', 0.5, 8],
    ['a pen eraser at full pressure', 'eraser', 2, 'pen', 1, 25.6],
    ['a finger ignores its pressure', 'pen', 4, 'touch', 1, 8],
  ] as const)('%s', (_name, tool, size, type, pressure, expected) => {
    expect(strokeWidth(tool, size, type, pressure)).toBeCloseTo(expected, 9);
  });
});

describe('canvas points', () => {
  it.each([
    ['at zoom 1', { left: 10, top: 20, width: 560, height: 760 }, 290, 400, { x: 560, y: 760 }],
    ['at zoom 0.5', { left: 0, top: 0, width: 280, height: 380 }, 140, 95, { x: 560, y: 380 }],
    ['at zoom 1.5', { left: 100, top: 0, width: 840, height: 1140 }, 100, 1140, { x: 0, y: 1520 }],
  ])('%s', (_name, rect, cx, cy, expected) => {
    expect(canvasPoint(cx, cy, rect)).toEqual(expected);
  });

  it.each([
    ['at zoom 1, size 3', 3, { left: 10, top: 20, width: 560 }, 110, 220, { side: 12, x: 94, y: 194 }],
    ['at zoom 0.5, size 3, held at 6 screen pixels', 3, { left: 0, top: 0, width: 280 }, 140, 95, { side: 12, x: 274, y: 184 }],
    ['at zoom 0.5, size 1, held at 6 screen pixels', 1, { left: 0, top: 0, width: 280 }, 140, 95, { side: 12, x: 274, y: 184 }],
    ['at zoom 1.5, size 2', 2, { left: 100, top: 0, width: 840 }, 400, 300, { side: 8, x: 196, y: 196 }],
  ])('the eraser circle %s, in page units', (_name, size, rect, cx, cy, expected) => {
    const box = eraserIndicatorBox(size, cx, cy, rect);
    expect([box.side, box.x, box.y].map((v) => Math.round(v * 1e9) / 1e9)).toEqual([expected.side, expected.x, expected.y]);
  });
});

describe('snapshot history', () => {
  it('after 31 strokes undo takes back the last 30 and then nothing', () => {
    const h = new SnapshotHistory<number>();
    for (let stroke = 0; stroke < 31; stroke++) h.push(stroke);
    const painted: number[] = [];
    let current = 31;
    for (;;) {
      const s = h.undo(current);
      if (s === null) break;
      painted.push(s);
      current = s;
    }
    expect(painted).toEqual(Array.from({ length: 30 }, (_, i) => 30 - i));
    expect(h.sizes).toEqual({ undo: 0, redo: 30 });
  });

  it('never holds more than 30 however often the page is cleared', () => {
    const h = new SnapshotHistory<number>();
    for (let i = 0; i < 100; i++) h.push(i);
    expect(h.sizes.undo).toBe(30);
  });

  it('redo gives back what undo took, and a new step drops the redo stack', () => {
    const h = new SnapshotHistory<string>();
    h.push('empty');
    h.push('one');
    expect(h.undo('two')).toBe('one');
    expect(h.redo('one')).toBe('two');
    expect(h.redo('two')).toBeNull();
    h.undo('two');
    h.push('one again');
    expect(h.redo('x')).toBeNull();
    expect(new SnapshotHistory<string>().undo('x')).toBeNull();
  });
});

describe('ink cursor', () => {
  const svgOf = (cursor: string) => atob(/base64,([^")]+)/.exec(cursor)![1]);
  it('is auto with the pen off', () => expect(inkCursor('off', 3, '#000000')).toBe('auto'));
  it.each([
    ['pen', 3, 8, 3, 'rgba(0,0,0,0.05)', '#aa0000'],
    ['pen', 10, 18, 8, 'rgba(0,0,0,0.05)', '#aa0000'],
    ['eraser', 3, 10, 4, 'rgba(255,255,255,0.4)', '#333333'],
  ] as const)('%s at size %s is a circle %s wide', (tool, size, d, r, fill, stroke) => {
    const cursor = inkCursor(tool, size, '#aa0000');
    expect(cursor.endsWith(` ${d / 2} ${d / 2}, auto`)).toBe(true);
    const svg = svgOf(cursor);
    expect(svg).toContain(`width="${d}" height="${d}"`);
    expect(svg).toContain(`r="${r}" fill="${fill}" stroke="${stroke}" stroke-width="1.5"`);
  });
});

describe('write chain', () => {
  it('starts each write after the one before it settled, failures included', async () => {
    const chain = createWriteChain();
    const log: string[] = [];
    let releaseFirst!: () => void;
    const first = chain(
      () =>
        new Promise<void>((_resolve, reject) => {
          log.push('start 1');
          releaseFirst = () => {
            log.push('end 1');
            reject(new Error('disk full'));
          };
        }),
    );
    const second = chain(async () => {
      log.push('start 2');
    });
    await Promise.resolve();
    await Promise.resolve();
    expect(log).toEqual(['start 1']);
    releaseFirst();
    await expect(first).rejects.toThrow('disk full');
    await second;
    expect(log).toEqual(['start 1', 'end 1', 'start 2']);
  });
});
