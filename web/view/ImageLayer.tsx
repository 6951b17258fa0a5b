// Pictures placed freely on a page: select, move, resize, rotate, delete,
// drop onto the facing page, and put into the text.

import { useRef, type CSSProperties, type ReactNode, type RefObject } from 'react';
import type { PlacedImage, PlacedShape } from '../data/records';
import type { ObjectLayerProps } from '../editor/page-layers';
import { putPictureInText } from './inline-picture';
import { objectBox } from './object-box';
import { useKeyedObjectUrl } from './useKeyedObjectUrl';
import { useObjectLayer, type ObjectLayer } from './useObjectLayer';

/** The box of a live object, taking the pointer only while the layer is interactive. */
export function placedBox(o: Parameters<typeof objectBox>[0], interactive: boolean): CSSProperties {
  return { ...objectBox(o), pointerEvents: interactive ? 'auto' : 'none' };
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
        <ObjectHandles what="image" layer={layer} object={image} objectEl={el}>
          <button
            type="button"
            className="img-inline"
            title="Put this picture in line with the text, so it moves with it"
            onPointerDown={keepFromObject}
            onClick={() => void putPictureInText(pageId, image, () => layer.select(null))}
          >
            In line with text
          </button>
        </ObjectHandles>
      )}
    </div>
  );
}

interface ObjectHandlesProps<T extends PlacedImage | PlacedShape> {
  what: 'image' | 'shape';
  layer: ObjectLayer<T>;
  object: T;
  objectEl: RefObject<HTMLDivElement | null>;
  /** Buttons between the rotate and the delete handle. */
  children?: ReactNode;
}

/** The resize, rotate and delete handles of a selected object. */
export function ObjectHandles<T extends PlacedImage | PlacedShape>({ what, layer, object, objectEl, children }: ObjectHandlesProps<T>) {
  return (
    <>
      <button
        type="button"
        className="img-handle resize"
        title="Resize"
        aria-label={`Resize ${what}`}
        onPointerDown={(e) => layer.press(e, 'resize', object, objectEl.current)}
      />
      <button
        type="button"
        className="img-handle rotate"
        title="Rotate (hold Shift for 15° steps)"
        aria-label={`Rotate ${what}`}
        onPointerDown={(e) => layer.press(e, 'rotate', object, objectEl.current)}
      >
        <RotateArrow />
      </button>
      {children}
      <button
        type="button"
        className="img-handle delete"
        title={`Delete ${what}`}
        aria-label={`Delete ${what}`}
        onPointerDown={keepFromObject}
        onClick={() => void layer.remove(object.id).catch(() => undefined)}
      >
        ×
      </button>
    </>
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
