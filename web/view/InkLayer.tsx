// The free-hand drawing of one page: a canvas of two pixels per page unit
// over the whole page, whatever the zoom, on which the pen paints and the
// eraser clears. Every stroke and every clearing is one undo step, held here
// as a snapshot of the whole canvas; the drawing is stored as one PNG after
// each of them.
//
// Strokes draw straight onto the canvas on every pointer event, with no
// re-render. A press is ignored until the stored drawing has been painted,
// since a stroke on the still-empty canvas would be saved over it, and a
// clearing asked for meanwhile waits for it, or the drawing would come back.
// Saves are chained: each PNG is written after the one before it has landed.

import { useEffect, useRef, useState } from 'react';
import type { Page } from '../data/records';
import { updatePage } from '../data/store';
import { attachInk, detachInk, recordInkStep } from '../editor/journal';
import { reportSaveError } from '../editor/useAutosave';
import { useApp } from '../shell/useApp';
import {
  canvasPoint,
  createWriteChain,
  eraserIndicatorSide,
  INK_HEIGHT,
  INK_WIDTH,
  inkCursor,
  SnapshotHistory,
  strokeWidth,
} from './ink-strokes';

/** Loads a stored drawing as a picture; rejects when it cannot be read. */
function loadPicture(blob: Blob): Promise<HTMLImageElement> {
  const url = URL.createObjectURL(blob);
  return new Promise<HTMLImageElement>((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('unreadable drawing'));
    img.src = url;
  }).finally(() => URL.revokeObjectURL(url));
}

function encodePng(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('no PNG'))), 'image/png'));
}

export function InkLayer({ page }: { page: Page }) {
  const app = useApp();
  const { pen, trackSave, activePageId, inkClearSignal } = app;
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const indicatorRef = useRef<HTMLDivElement>(null);
  const pageId = page.id;
  const [ready, setReady] = useState(false);
  const readyRef = useRef(false);
  readyRef.current = ready;
  const penRef = useRef(pen);
  penRef.current = pen;
  const history = useRef(new SnapshotHistory<ImageData>());
  const chain = useRef(createWriteChain());
  const stroke = useRef<{ pointerId: number; last: { x: number; y: number } | null } | null>(null);
  const inkRef = useRef(page.ink);
  inkRef.current = page.ink;

  const context = () => canvasRef.current?.getContext('2d') ?? null;

  const save = () => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    // The pixels are taken now; the write waits for the writes before it.
    const png = encodePng(canvas);
    png.catch(() => undefined);
    trackSave(chain.current(async () => updatePage(pageId, { ink: await png }))).catch((err: unknown) =>
      reportSaveError(pageId, err),
    );
  };

  const snapshot = () => context()?.getImageData(0, 0, INK_WIDTH, INK_HEIGHT) ?? null;

  const newStep = () => {
    const shot = snapshot();
    if (!shot) return;
    history.current.push(shot);
    recordInkStep(pageId);
  };

  const clearNow = () => {
    newStep();
    context()?.clearRect(0, 0, INK_WIDTH, INK_HEIGHT);
    save();
  };
  /** A clearing asked for before the stored drawing was painted; it runs once it is. */
  const clearWhenReady = useRef(false);

  // The stored drawing, painted once when the layer comes for its page.
  useEffect(() => {
    setReady(false);
    history.current = new SnapshotHistory<ImageData>();
    const ink = inkRef.current;
    let live = true;
    const becomeReady = () => {
      readyRef.current = true;
      setReady(true);
      if (clearWhenReady.current) {
        clearWhenReady.current = false;
        clearNow();
      }
    };
    if (!ink) {
      becomeReady();
      return;
    }
    loadPicture(ink).then(
      (img) => {
        if (!live) return;
        const ctx = context();
        ctx?.clearRect(0, 0, INK_WIDTH, INK_HEIGHT);
        ctx?.drawImage(img, 0, 0, INK_WIDTH, INK_HEIGHT);
        becomeReady();
      },
      () => {
        // An unreadable drawing leaves the canvas empty; the next stroke stores over it.
        if (live) becomeReady();
      },
    );
    return () => {
      live = false;
    };
  }, [pageId]);

  // The journal drives undo and redo of this page's strokes through the controller.
  useEffect(() => {
    const step = (take: (h: SnapshotHistory<ImageData>, current: ImageData) => ImageData | null) => {
      const current = snapshot();
      if (!current) return false;
      const shot = take(history.current, current);
      if (!shot) return false;
      context()?.putImageData(shot, 0, 0);
      save();
      return true;
    };
    const controller = {
      undo: () => step((h, c) => h.undo(c)),
      redo: () => step((h, c) => h.redo(c)),
    };
    attachInk(pageId, controller);
    return () => detachInk(pageId, controller);
  }, [pageId]); // eslint-disable-line react-hooks/exhaustive-deps

  // "Clear drawing on this page": only the active page clears; every page takes note of the signal.
  const baseline = useRef(inkClearSignal);
  useEffect(() => {
    if (inkClearSignal === baseline.current) return;
    if (activePageId === pageId) {
      if (readyRef.current) clearNow();
      else clearWhenReady.current = true;
    }
    baseline.current = inkClearSignal;
  }, [inkClearSignal]); // eslint-disable-line react-hooks/exhaustive-deps

  const segment = (e: React.PointerEvent<HTMLCanvasElement>) => {
    const canvas = canvasRef.current;
    const ctx = context();
    const s = stroke.current;
    if (!canvas || !ctx || !s) return;
    const { tool, size, color } = penRef.current;
    const rect = canvas.getBoundingClientRect();
    const p = canvasPoint(e.clientX, e.clientY, rect);
    const from = s.last ?? p;
    ctx.save();
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    ctx.lineWidth = strokeWidth(tool, size, e.pointerType, e.pressure);
    ctx.globalCompositeOperation = tool === 'eraser' ? 'destination-out' : 'source-over';
    ctx.strokeStyle = color;
    ctx.beginPath();
    ctx.moveTo(from.x, from.y);
    ctx.lineTo(p.x, p.y);
    ctx.stroke();
    ctx.restore();
    s.last = p;
    const indicator = indicatorRef.current;
    if (tool === 'eraser' && e.pointerType === 'touch' && indicator) {
      const side = eraserIndicatorSide(size, rect.width);
      const page = canvas.parentElement?.getBoundingClientRect() ?? rect;
      Object.assign(indicator.style, {
        width: `${side}px`,
        height: `${side}px`,
        transform: `translate(${e.clientX - page.left - side / 2}px, ${e.clientY - page.top - side / 2}px)`,
        opacity: '1',
      });
    }
  };

  const onDown = (e: React.PointerEvent<HTMLCanvasElement>) => {
    if (penRef.current.tool === 'off' || stroke.current || !readyRef.current) return;
    e.preventDefault();
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // Without capture the stroke still follows the pointer over the canvas.
    }
    stroke.current = { pointerId: e.pointerId, last: null };
    newStep();
    segment(e);
  };

  const onMove = (e: React.PointerEvent<HTMLCanvasElement>) => {
    if (stroke.current?.pointerId === e.pointerId) segment(e);
  };

  const onUp = (e: React.PointerEvent<HTMLCanvasElement>) => {
    if (stroke.current?.pointerId !== e.pointerId) return;
    stroke.current = null;
    if (indicatorRef.current) indicatorRef.current.style.opacity = '0';
    save();
  };

  const drawing = pen.tool !== 'off';
  return (
    <>
      <canvas
        ref={canvasRef}
        className={drawing ? 'ink-layer drawing' : 'ink-layer'}
        width={INK_WIDTH}
        height={INK_HEIGHT}
        data-ready={ready ? 'true' : 'false'}
        style={{ cursor: inkCursor(pen.tool, pen.size, pen.color) }}
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={onUp}
        onPointerCancel={onUp}
      />
      {pen.tool === 'eraser' && <div ref={indicatorRef} className="eraser-indicator" aria-hidden="true" />}
    </>
  );
}
