// The free-hand drawing of one page: a canvas of two pixels per page unit
// over the whole page, whatever the zoom, on which the pen paints and the
// eraser clears. Every stroke and every clearing is one undo step; the steps
// belong to the page (ink-steps.ts), not to this layer, so they outlive it
// when the page leaves the spread. The drawing is stored as one PNG after
// each of them.
//
// Strokes draw straight onto the canvas on every pointer event, with no
// re-render. A press is ignored until the drawing has been painted, since a
// stroke on a canvas still to be painted would be saved over it, and a
// clearing asked for meanwhile waits for it, or the drawing would come back.

import { useEffect, useMemo, useRef, useState } from 'react';
import type { Page } from '../data/records';
import { updatePage } from '../data/store';
import { attachInk, recordInkStep } from '../editor/journal';
import { reportSaveError } from '../editor/useAutosave';
import { useApp } from '../shell/useApp';
import { canvasPoint, eraserIndicatorBox, INK_HEIGHT, INK_WIDTH, inkCursor, strokeWidth } from './ink-strokes';
import { inkStepsFor, type InkShot, type InkStepsPorts, type InkView } from './ink-steps';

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

let blank: Promise<Blob> | null = null;
/** A fully transparent drawing, made once. */
function blankPng(): Promise<Blob> {
  if (!blank) {
    const canvas = document.createElement('canvas');
    canvas.width = INK_WIDTH;
    canvas.height = INK_HEIGHT;
    blank = encodePng(canvas);
    blank.catch(() => (blank = null));
  }
  return blank;
}

export function InkLayer({ page }: { page: Page }) {
  const app = useApp();
  const { pen, trackSave, activePageId, inkClearSignal } = app;
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const indicatorRef = useRef<HTMLDivElement>(null);
  const pageId = page.id;
  const [ready, setReady] = useState(false);
  const readyRef = useRef(false);
  const penRef = useRef(pen);
  penRef.current = pen;
  const stroke = useRef<{ pointerId: number; last: { x: number; y: number } | null } | null>(null);
  const inkRef = useRef(page.ink);
  inkRef.current = page.ink;
  const trackSaveRef = useRef(trackSave);
  trackSaveRef.current = trackSave;

  // A canvas gets its pixel store with its first context, and that store is
  // as large as the page at two pixels a unit: a page without a drawing
  // never asks for one, so it costs nothing to mount or to paint.
  const hasContext = useRef(false);
  const context = () => {
    const ctx = canvasRef.current?.getContext('2d') ?? null;
    if (ctx) hasContext.current = true;
    return ctx;
  };
  /** Empties the canvas; one that never had a context is empty already. */
  const wipe = () => {
    if (hasContext.current) context()?.clearRect(0, 0, INK_WIDTH, INK_HEIGHT);
  };

  const ports = useMemo<InkStepsPorts>(
    () => ({
      write: (id, png) => updatePage(id, { ink: png }),
      track: (id, pending) => trackSaveRef.current(pending).catch((err: unknown) => reportSaveError(id, err)),
      blank: blankPng,
    }),
    [],
  );
  const steps = useMemo(() => inkStepsFor(pageId, ports), [pageId, ports]);

  const save = () => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    // The pixels are taken now; the write waits for the page's writes before it.
    void steps.commit(encodePng(canvas));
  };

  const newStep = () => {
    steps.begin();
    recordInkStep(pageId);
  };

  const clearNow = () => {
    newStep();
    context()?.clearRect(0, 0, INK_WIDTH, INK_HEIGHT);
    save();
  };
  /** A clearing asked for before the drawing was painted; it runs once it is. */
  const clearWhenReady = useRef(false);

  // Paints a drawing; only the newest request paints, and presses wait for it.
  const paintToken = useRef(0);
  const paint = (shot: Promise<InkShot>, loaded?: (shown: InkShot) => void): Promise<void> => {
    const token = ++paintToken.current;
    readyRef.current = false;
    setReady(false);
    const done = (shown: InkShot) => {
      if (token !== paintToken.current) return;
      loaded?.(shown);
      readyRef.current = true;
      setReady(true);
      if (clearWhenReady.current) {
        clearWhenReady.current = false;
        clearNow();
      }
    };
    return (
      shot
        .then(async (blob) => {
          const img = blob ? await loadPicture(blob) : null;
          if (token !== paintToken.current) return;
          wipe();
          if (img) context()?.drawImage(img, 0, 0, INK_WIDTH, INK_HEIGHT);
          done(blob);
        })
        // An unreadable drawing leaves the canvas empty; the next stroke stores over it.
        .catch(() => {
          if (token === paintToken.current) wipe();
          done(null);
        })
    );
  };

  // The page's drawing, painted when the layer comes for its page: the one its
  // steps hold when an undo changed it meanwhile, else the stored one.
  useEffect(() => {
    const known = steps.drawing;
    if (known) void paint(known);
    else void paint(Promise.resolve(inkRef.current), (shown) => steps.loaded(shown));
    return () => {
      paintToken.current += 1;
    };
  }, [steps]); // eslint-disable-line react-hooks/exhaustive-deps -- painted once per page; the clear it may run reads the latest refs

  // The journal steps the page's strokes through its steps, which show them here while mounted.
  useEffect(() => {
    const view: InkView = {
      show: (shot) => paint(shot),
      unsaved: () => (stroke.current && canvasRef.current ? encodePng(canvasRef.current) : null),
    };
    steps.bind(view, ports);
    attachInk(pageId, steps);
    return () => steps.unbind(view);
  }, [steps]); // eslint-disable-line react-hooks/exhaustive-deps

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
      // The canvas fills the page, so its box is the page's; the circle is
      // placed in the page's own units, inside the book's scale.
      const box = eraserIndicatorBox(size, e.clientX, e.clientY, rect);
      Object.assign(indicator.style, {
        width: `${box.side}px`,
        height: `${box.side}px`,
        transform: `translate(${box.x}px, ${box.y}px)`,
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
