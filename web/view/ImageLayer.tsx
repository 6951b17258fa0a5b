// Pictures placed freely on a page: select, move, resize, rotate, delete,
// drop onto the facing page, and put into the text.

import { useRef, type CSSProperties } from 'react';
import type { Page, PlacedImage } from '../data/records';
import { putPictureInText } from './inline-picture';
import { useKeyedObjectUrl } from './useKeyedObjectUrl';
import { useObjectLayer, type ObjectLayer } from './useObjectLayer';

export interface ObjectLayerProps {
  page: Page;
  facingPage?: Page | null;
  /** Objects take pointer input (the pen is off). */
  interactive: boolean;
}

/** The box of a placed object on its page. */
export function placedBox(o: { x: number; y: number; width: number; height: number; rotation?: number }, interactive: boolean): CSSProperties {
  return {
    left: o.x,
    top: o.y,
    width: o.width,
    height: o.height,
    transform: `rotate(${o.rotation ?? 0}deg)`,
    pointerEvents: interactive ? 'auto' : 'none',
  };
}

/** Stops a press on a button from reaching the object, so it never starts a gesture. */
export const keepFromObject = (e: React.PointerEvent) => e.stopPropagation();

export function ImageLayer({ page, facingPage, interactive }: ObjectLayerProps) {
  const layer = useObjectLayer({ page, facingPage, list: 'images' });
  return (
    <div className="image-layer" ref={layer.ref}>
      {layer.objects.map((image) => (
        <PlacedImageView key={image.id} image={image} layer={layer} pageId={page.id} interactive={interactive} />
      ))}
    </div>
  );
}

interface PlacedImageViewProps {
  image: PlacedImage;
  layer: ObjectLayer<PlacedImage>;
  pageId: string;
  interactive: boolean;
}

function PlacedImageView({ image, layer, pageId, interactive }: PlacedImageViewProps) {
  const url = useKeyedObjectUrl(image.blob, `${image.id}:${image.blob?.size ?? 0}`);
  const el = useRef<HTMLDivElement>(null);
  if (!url) return null;
  const selected = layer.selectedId === image.id;
  return (
    <div
      ref={el}
      className={selected ? 'placed-image selected' : 'placed-image'}
      style={placedBox(image, interactive)}
      onPointerDown={(e) => layer.press(e, 'move', image, el.current)}
    >
      <img src={url} alt="Inserted photograph" draggable={false} />
      {selected && (
        <>
          <button
            type="button"
            className="img-handle resize"
            title="Resize"
            aria-label="Resize image"
            onPointerDown={(e) => layer.press(e, 'resize', image, el.current)}
          />
          <button
            type="button"
            className="img-handle rotate"
            title="Rotate (hold Shift for 15° steps)"
            aria-label="Rotate image"
            onPointerDown={(e) => layer.press(e, 'rotate', image, el.current)}
          >
            <RotateArrow />
          </button>
          <button
            type="button"
            className="img-inline"
            title="Put this picture in line with the text, so it moves with it"
            onPointerDown={keepFromObject}
            onClick={() => void putPictureInText(pageId, image, () => layer.select(null))}
          >
            In line with text
          </button>
          <button
            type="button"
            className="img-handle delete"
            title="Delete image"
            aria-label="Delete image"
            onPointerDown={keepFromObject}
            onClick={() => void layer.remove(image.id).catch(() => undefined)}
          >
            ×
          </button>
        </>
      )}
    </div>
  );
}

/** The open circular arrow of a rotate handle. */
export function RotateArrow() {
  return (
    <svg className="rotate-arrow" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M13 8a5 5 0 1 1-1.6-3.7" fill="none" stroke="#1c1a17" strokeWidth="1.8" strokeLinecap="round" />
      <path d="M13.2 1.8v3.4H9.8" fill="none" stroke="#1c1a17" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}
