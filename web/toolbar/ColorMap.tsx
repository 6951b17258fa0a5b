// The colour map: a saturation/brightness square over a hue slider. It keeps
// its own HSV state so the hue survives passing through greys, where the RGB
// form has no hue to give back.

import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { clamp01, followOutsideRgb, hsvToRgb, rgbToHsv, stepByKey, type Hsv, type Rgb } from './color';

export function ColorMap({ rgb, onChange }: { rgb: Rgb; onChange: (rgb: Rgb) => void }) {
  const [hsv, setHsv] = useState<Hsv>(() => rgbToHsv(rgb));
  const square = useRef<HTMLDivElement>(null);

  useEffect(() => {
    setHsv((state) => followOutsideRgb(state, rgb));
  }, [rgb[0], rgb[1], rgb[2]]); // eslint-disable-line react-hooks/exhaustive-deps

  const change = (next: Hsv) => {
    setHsv(next);
    onChange(hsvToRgb(next));
  };

  const pick = (e: PointerEvent<HTMLDivElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    change([hsv[0], clamp01((e.clientX - r.left) / r.width), 1 - clamp01((e.clientY - r.top) / r.height)]);
  };

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    pick(e);
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    if (e.currentTarget.hasPointerCapture?.(e.pointerId)) pick(e);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const next = stepByKey(hsv, e.key, e.shiftKey);
    if (!next) return;
    e.preventDefault();
    change(next);
  };

  const [h, s, v] = hsv;
  return (
    <div className="color-map">
      <div
        ref={square}
        className="color-map-square"
        role="slider"
        tabIndex={0}
        aria-label="Colour map: left to right is how strong the colour is, top to bottom is how dark"
        aria-valuetext={`Strength ${Math.round(s * 100)} percent, brightness ${Math.round(v * 100)} percent`}
        style={{
          background: `linear-gradient(to bottom, transparent, #000), linear-gradient(to right, #fff, transparent), hsl(${h}, 100%, 50%)`,
        }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onKeyDown={onKeyDown}
      >
        <span className="color-map-marker" style={{ left: `${s * 100}%`, top: `${(1 - v) * 100}%` }} />
      </div>
      <input
        type="range"
        className="color-map-hue"
        min={0}
        max={359}
        value={Math.round(h) % 360}
        aria-label="Colour: drag along the rainbow"
        onChange={(e) => change([Number(e.target.value), s, v])}
      />
    </div>
  );
}
