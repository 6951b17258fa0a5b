// Shapes and sticky notes placed on a page: select, move, resize, rotate,
// delete, drop onto the facing page, write on notes, choose a note's colour
// and switch a shape's text wrap.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { addPendingWrites } from '../editor/journal';
import { clampNoteSize, NOTE_COLORS, NOTE_MAX_SIZE, NOTE_TEXT_MAX, noteFillOrDefault, type PlacedShape } from '../data/records';
import type { ObjectLayerProps } from '../editor/page-layers';
import { useApp } from '../shell/useApp';
import { keepFromObject, ObjectHandles, placedBox } from './ImageLayer';
import { NoteEdits, type NoteChanges } from './note-edits';
import { noteToFocus } from './note-focus';
import { NOTE_GRIP_HEIGHT, SHAPE_BAR_GAP } from './object-geometry';
import { NoteFace } from './NoteFace';
import { ShapeView } from './ShapeView';
import { useObjectLayer, type ObjectLayer } from './useObjectLayer';

export function ShapeLayer({ page, facingPage, interactive }: ObjectLayerProps) {
  const { trackSave } = useApp();
  const editsRef = useRef<NoteEdits | null>(null);
  const layer = useObjectLayer({
    page,
    facingPage,
    list: 'shapes',
    // Words typed just before a drop travel with the note: they are written first, on this page.
    beforeDrop: (id) => void editsRef.current?.flush(id).catch(() => undefined),
    beforeRemove: (id) => editsRef.current?.discard(id),
  });
  const layerRef = useRef(layer);
  layerRef.current = layer;
  const edits = useMemo(
    () =>
      new NoteEdits({
        write: (id, changes) => layerRef.current.change(id, changes),
        settled: (id, write) => layerRef.current.releaseOverrideAfter(id, write),
        trackWait: (waiting) => void trackSave(waiting),
      }),
    [trackSave],
  );
  editsRef.current = edits;
  useEffect(() => edits.open(), [edits]);
  // Undo and redo first store the note's typing that waits for its pause, as its own step.
  useEffect(() => addPendingWrites(() => edits.writeAllPending()), [edits]);

  const editNote = (id: string, changes: NoteChanges) => {
    layer.setOverride(id, changes);
    edits.edit(id, changes);
  };

  const selected = layer.objects.find((s) => s.id === layer.selectedId) ?? null;
  return (
    <div className="shape-layer" ref={layer.ref}>
      {layer.objects.map((shape) => (
        <PlacedShapeView
          key={shape.id}
          shape={shape}
          layer={layer}
          interactive={interactive}
          onEdit={(changes) => editNote(shape.id, changes)}
          onLeaveText={() => void edits.flush(shape.id).catch(() => undefined)}
        />
      ))}
      {selected && interactive && <ShapeBar shape={selected} layer={layer} />}
    </div>
  );
}

interface PlacedShapeViewProps {
  shape: PlacedShape;
  layer: ObjectLayer<PlacedShape>;
  interactive: boolean;
  onEdit: (changes: NoteChanges) => void;
  onLeaveText: () => void;
}

function PlacedShapeView({ shape, layer, interactive, onEdit, onLeaveText }: PlacedShapeViewProps) {
  const el = useRef<HTMLDivElement>(null);
  const selected = layer.selectedId === shape.id;
  const note = shape.kind === 'note';
  const classes = ['placed-shape', selected ? 'selected' : '', note ? 'placed-note' : ''].filter(Boolean).join(' ');
  return (
    <div
      ref={el}
      className={classes}
      style={placedBox(shape, interactive)}
      onPointerDown={note ? undefined : (e) => layer.press(e, 'move', shape, el.current)}
    >
      {note ? (
        <NoteFace shape={shape}>
          <div
            className="note-grip"
            style={{ height: NOTE_GRIP_HEIGHT }}
            title="Drag to move this note"
            onPointerDown={(e) => layer.press(e, 'move', shape, el.current)}
          />
          <StickyNoteText
            shape={shape}
            interactive={interactive}
            onSelect={() => layer.select(shape.id)}
            onEdit={onEdit}
            onLeave={onLeaveText}
          />
        </NoteFace>
      ) : (
        <ShapeView shape={shape} />
      )}
      {selected && <ObjectHandles what="shape" layer={layer} object={shape} objectEl={el} />}
    </div>
  );
}

interface StickyNoteTextProps {
  shape: PlacedShape;
  interactive: boolean;
  onSelect: () => void;
  onEdit: (changes: NoteChanges) => void;
  onLeave: () => void;
}

function StickyNoteText({ shape, interactive, onSelect, onEdit, onLeave }: StickyNoteTextProps) {
  const drawn = shape.text ?? '';
  const [copy, setCopy] = useState(drawn);
  const ref = useRef<HTMLTextAreaElement>(null);

  // A text that changed elsewhere (undo, redo, a save that landed) replaces the copy.
  const [lastDrawn, setLastDrawn] = useState(drawn);
  if (drawn !== lastDrawn) {
    setLastDrawn(drawn);
    if (drawn !== copy) setCopy(drawn);
  }

  // The note grows with its text up to 300 units; past that the text scrolls.
  useLayoutEffect(() => {
    const ta = ref.current;
    if (!ta) return;
    const overflow = ta.scrollHeight - ta.clientHeight;
    if (overflow > 1 && shape.height < NOTE_MAX_SIZE) onEdit({ height: clampNoteSize(shape.height + overflow) });
  });

  useEffect(() => {
    if (noteToFocus.id !== shape.id || !interactive) return;
    noteToFocus.id = '';
    onSelect();
    ref.current?.focus();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  return (
    <textarea
      ref={ref}
      className="note-input"
      aria-label="Sticky note text"
      placeholder="Write here…"
      maxLength={NOTE_TEXT_MAX}
      spellCheck
      readOnly={!interactive}
      style={{ color: shape.color }}
      value={copy}
      onFocus={onSelect}
      onBlur={onLeave}
      onPointerDown={keepFromObject}
      onKeyDown={(e) => {
        if (e.key === 'Escape') ref.current?.blur();
      }}
      onChange={(e) => {
        const text = e.target.value.slice(0, NOTE_TEXT_MAX);
        setCopy(text);
        onEdit({ text });
      }}
    />
  );
}

function ShapeBar({ shape, layer }: { shape: PlacedShape; layer: ObjectLayer<PlacedShape> }) {
  const fill = noteFillOrDefault(shape.fill);
  const save = (fields: Partial<PlacedShape>) => void layer.change(shape.id, fields).catch(() => undefined);
  return (
    <div className="shape-bar" style={{ left: shape.x, top: shape.y + shape.height + SHAPE_BAR_GAP }}>
      {shape.kind === 'note' && (
        <div className="note-colors" role="group" aria-label="Note colour">
          {NOTE_COLORS.map((c) => (
            <button
              key={c.value}
              type="button"
              className={c.value === fill ? 'swatch-btn on' : 'swatch-btn'}
              style={{ background: c.value }}
              title={`${c.name} note`}
              aria-label={`${c.name} note`}
              onClick={() => save({ fill: c.value })}
            />
          ))}
        </div>
      )}
      <button
        type="button"
        className={shape.wrap ? 'btn primary' : 'btn'}
        title="Let text flow around this shape"
        onClick={() => save({ wrap: !shape.wrap })}
      >
        Wrap text: {shape.wrap ? 'on' : 'off'}
      </button>
    </div>
  );
}
