// The formatting toolbar of the notebook view. It styles the focused page's
// text, or a selection across both pages of the spread in one undo step;
// inserts links, tables, emoji and pictures; places shapes, sticky notes and
// pictures on the page; and switches the pen and eraser. At most one popover
// is open at a time.

import { memo, useEffect, useReducer, useRef, useState, type ChangeEvent, type MouseEvent, type ReactNode } from 'react';
import type { ChainedCommands, Editor } from '@tiptap/core';
import { newPlacedImage, newPlacedShape, newStickyNote, NOTE_COLORS, shapesOf, type Page } from '../data/records';
import { queuePageObjectsUpdate, updatePageMeta } from '../data/store';
import { applyToSpreadSelection, getSpreadSelection } from '../editor/extensions/spread-selection';
import { journalCanStep, journalUndoWithin } from '../editor/journal';
import { imageToDataUrl } from '../editor/picture-data';
import { useJournalVersion } from '../editor/useJournalVersion';
import { useApp } from '../shell/useApp';
import { noteToFocus } from '../view/note-focus';
import { hexToRgb, type Rgb } from './color';
import { EmojiPicker } from './EmojiPicker';
import type { EmojiCategoryId } from './emoji';
import { BinIcon, CalendarIcon, EraserIcon, HighlighterIcon, ImageIcon, NoteIcon } from './icons';
import { Popover } from './Popover';
import { ColorPopover, HighlightPopover, LinkPopover, PageInfoPopover, ShapePopover, TablePopover, type PageRow } from './toolbar-popovers';
import { linkAddress, notePlace, pictureDisplaySize, picturePlace, shapeBox, tableSize } from './toolbar-logic';
import {
  DEFAULT_FONT_SIZE,
  DEFAULT_TEXT_COLOR,
  FONT_GROUPS,
  FONT_SIZES,
  FONTS,
  INK_COLORS,
  TEXT_STYLES,
  type ShapeMenuEntry,
} from './toolbar-tables';
import { runUndoRedo } from './undo-redo';
import { useHighlighter } from './useHighlighter';
import { useRowStarts } from './useRowStarts';
import './toolbar.css';

export const IMAGE_ERROR = 'That image could not be added.';

type PopoverId = 'color' | 'highlight' | 'info' | 'link' | 'table' | 'shape' | 'emoji';

export interface ToolbarProps {
  /** Every page of the open notebook, in page order. */
  pages: readonly Page[];
  /** The left page of the spread on show. */
  fallbackPage: Page | null;
}

/** Runs `fn` on every range of a two-page selection, else on the active editor; does nothing without either. */
export function formatChain(editor: Editor | null, fn: (chain: ChainedCommands) => ChainedCommands): void {
  if (getSpreadSelection()) {
    applyToSpreadSelection(fn);
    return;
  }
  if (editor && !editor.isDestroyed) fn(editor.chain().focus()).run();
}

function pageEditor(pageId: string): Editor | null {
  const el = document.querySelector(`[data-page-id="${CSS.escape(pageId)}"] .ProseMirror`);
  const editor = (el as (Element & { editor?: Editor }) | null)?.editor;
  return editor && !editor.isDestroyed ? editor : null;
}

const KEEPS_FOCUS = 'select, input, textarea';

function TbButton({
  title,
  label,
  on,
  disabled,
  onClick,
  className = 'tb-btn',
  children,
}: {
  title: string;
  label?: string;
  on?: boolean;
  disabled?: boolean;
  onClick: () => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={on ? `${className} on` : className}
      title={title}
      aria-label={label}
      aria-pressed={on === undefined ? undefined : on}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

// The menus' options never change: made once, React passes over them when the bar draws again.
const TEXT_STYLE_OPTIONS = TEXT_STYLES.map((s) => (
  <option key={s.value} value={s.value}>
    {s.label}
  </option>
));
// Each font choice is drawn in its own face, but only once the menu is
// approached: the engine fetches the face of every styled option when it
// sizes the menu, some fifty faces an open notebook may never use.
const fontOptions = (inOwnFace: boolean) =>
  FONT_GROUPS.map((g) => (
    <optgroup key={g.id} label={g.label}>
      {FONTS.filter((f) => f.group === g.id).map((f) => (
        <option key={f.value} value={f.value} style={inOwnFace ? { fontFamily: f.value } : undefined}>
          {f.label}
        </option>
      ))}
    </optgroup>
  ));
const FONT_OPTIONS = fontOptions(false);
const FONT_OPTIONS_IN_OWN_FACE = fontOptions(true);
const FONT_SIZE_OPTIONS = FONT_SIZES.map((s) => (
  <option key={s} value={s}>
    {parseInt(s, 10)}
  </option>
));

/** What the bar shows of the text at the caret: pressed buttons, menus' values, the table group. */
function formatState(editor: Editor | null) {
  const isOn = (name: string, attrs?: Record<string, unknown>) => !!editor?.isActive(name, attrs);
  const textStyle = (editor?.getAttributes('textStyle') ?? {}) as { color?: string; fontFamily?: string; fontSize?: string };
  return {
    style: { color: textStyle.color, fontFamily: textStyle.fontFamily, fontSize: textStyle.fontSize },
    level: editor ? ([1, 2, 3].find((l) => editor.isActive('heading', { level: l })) ?? 0) : 0,
    bold: isOn('bold'),
    italic: isOn('italic'),
    underline: isOn('underline'),
    align: (['left', 'center', 'right'] as const).find((a) => isOn('paragraph', { textAlign: a }) || isOn('heading', { textAlign: a })),
    bulletList: isOn('bulletList'),
    orderedList: isOn('orderedList'),
    inTable: isOn('table'),
    inLink: isOn('link'),
  };
}

/** The bar draws again for a change of its pages, the app state or the text at the caret. */
export const Toolbar = memo(function Toolbar({ pages, fallbackPage }: ToolbarProps) {
  const app = useApp();
  const editor = app.activeEditor && !app.activeEditor.isDestroyed ? app.activeEditor : null;
  const target = pages.find((p) => p.id === app.activePageId) ?? fallbackPage;
  useJournalVersion();
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const barRef = useRef<HTMLDivElement>(null);
  useRowStarts(barRef);

  const [open, setOpen] = useState<PopoverId | null>(null);
  const [fontFacesShown, setFontFacesShown] = useState(false);
  const showFontFaces = () => setFontFacesShown(true);
  const [armed, setArmed] = useHighlighter();
  const [customShown, setCustomShown] = useState(false);
  const [custom, setCustom] = useState<Rgb>([42, 42, 42]);
  const [linkText, setLinkText] = useState('');
  const [linkUrl, setLinkUrl] = useState('');
  const [rows, setRows] = useState('3');
  const [cols, setCols] = useState('3');
  const [emojiTab, setEmojiTab] = useState<EmojiCategoryId>('smileys');
  const [emojiSearch, setEmojiSearch] = useState('');
  const [imageError, setImageError] = useState('');
  const fileInput = useRef<HTMLInputElement>(null);

  // Pressed states and menus follow the caret. Most transactions (a typed
  // key, the flow's pushes and pulls) change none of them, and drawing the
  // whole bar again would cost every key its time.
  const shown = formatState(editor);
  const shownKey = useRef('');
  shownKey.current = JSON.stringify(shown);
  useEffect(() => {
    if (!editor) return;
    const follow = () => {
      if (!editor.isDestroyed && JSON.stringify(formatState(editor)) !== shownKey.current) rerender();
    };
    editor.on('transaction', follow);
    return () => {
      editor.off('transaction', follow);
    };
  }, [editor]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      setOpen(null);
      setArmed(null);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [setArmed]);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: Event) => {
      if (!(e.target instanceof Element && e.target.closest('.pop-wrap'))) setOpen(null);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const toggle = (id: PopoverId) => setOpen((o) => (o === id ? null : id));
  const close = () => setOpen(null);
  const run = (fn: (chain: ChainedCommands) => ChainedCommands) => formatChain(editor, fn);

  const style = shown.style;
  const currentColor: string = style.color || DEFAULT_TEXT_COLOR;
  const { level, inTable, inLink } = shown;

  const applyColor = (hex: string) => {
    app.typingStyle.current.color = hex;
    run((c) => c.setColor(hex));
    close();
  };

  const openColor = () => {
    if (open !== 'color') {
      setCustom(hexToRgb(currentColor));
      setCustomShown(true);
    }
    toggle('color');
  };

  const armHighlight = (color: string) => {
    setArmed(color);
    close();
    if (editor && (getSpreadSelection() || !editor.state.selection.empty)) run((c) => c.setHighlight(color));
  };

  const togglePageRow = (row: PageRow, on: boolean) => {
    if (!target) return;
    const changes =
      row === 'date'
        ? on
          ? { showDate: true }
          : { showDate: false, date: '' }
        : row === 'title'
          ? on
            ? { showTitle: true }
            : { showTitle: false, title: '' }
          : on
            ? { showTags: true }
            : { showTags: false, tags: [] };
    void app.trackSave(updatePageMeta(target.id, changes)).catch(() => {});
  };

  const prepareLink = () => {
    if (editor) {
      if (editor.isActive('link')) editor.chain().focus().extendMarkRange('link').run();
      const { from, to } = editor.state.selection;
      setLinkText(editor.state.doc.textBetween(from, to, ' '));
      setLinkUrl(editor.isActive('link') ? (editor.getAttributes('link').href ?? '') : '');
    }
    toggle('link');
  };

  const applyLink = () => {
    const url = linkUrl.trim();
    const address = linkAddress(url);
    if (!editor || address === null) return;
    const text = linkText.trim() || url;
    editor
      .chain()
      .focus()
      .extendMarkRange('link')
      .insertContent({ type: 'text', text, marks: [{ type: 'link', attrs: { href: address } }] })
      .unsetMark('link')
      .run();
    close();
  };

  const removeLink = () => {
    editor?.chain().focus().extendMarkRange('link').unsetLink().run();
    close();
  };

  const insertTable = () => {
    const size = tableSize(rows, cols);
    run((c) => c.insertTable({ ...size, withHeaderRow: true }));
    close();
  };

  const placeShape = (entry: ShapeMenuEntry) => {
    if (!target) return;
    const write = queuePageObjectsUpdate(target.id, (page) => {
      const shapes = shapesOf(page);
      const box = shapeBox(entry.kind, shapes.length);
      return { shapes: [...shapes, newPlacedShape(entry.kind, box.x, box.y, box.width, box.height, '#2a2a2a')] };
    });
    app.trackSave(write).then(close, () => {});
  };

  const addNote = () => {
    if (!target) return;
    const write = queuePageObjectsUpdate(target.id, (page) => {
      const shapes = shapesOf(page);
      const at = notePlace(shapes.filter((s) => s.kind === 'note').length);
      const note = newStickyNote(at.x, at.y, NOTE_COLORS[0].value);
      // The note layer selects it and puts the caret in it once it is shown.
      noteToFocus.id = note.id;
      return { shapes: [...shapes, note] };
    });
    app.trackSave(write).then(close, () => {});
  };

  const onPicture = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    setImageError('');
    e.target.value = '';
    if (!file || !target) return;
    try {
      const encoded = await imageToDataUrl(file);
      const size = pictureDisplaySize(encoded.w, encoded.h);
      const into = pageEditor(target.id) ?? (app.activeEditor && !app.activeEditor.isDestroyed ? app.activeEditor : null);
      if (into) {
        const pos = into.isFocused ? into.state.selection.to : into.state.doc.content.size;
        const ok = into
          .chain()
          .insertContentAt(pos, { type: 'pageImage', attrs: { src: encoded.src, ...size } })
          .focus()
          .run();
        if (!ok) throw new Error('picture not inserted');
        return;
      }
      await app.trackSave(
        queuePageObjectsUpdate(target.id, (page) => {
          const images = page.images ?? [];
          const at = picturePlace(images.length);
          return { images: [...images, newPlacedImage(file, at.x, at.y, size.width, size.height)] };
        }),
      );
    } catch {
      setImageError(IMAGE_ERROR);
    }
  };

  const pickEmoji = (emoji: string) => {
    run((c) => c.insertContent(emoji));
    close();
  };

  const onMouseDown = (e: MouseEvent) => {
    if (!(e.target instanceof Element && e.target.closest(KEEPS_FOCUS))) e.preventDefault();
  };

  const { pen, setPen } = app;
  const noEditor = !editor;

  return (
    <div className="toolbar" role="toolbar" aria-label="Formatting" ref={barRef} onMouseDown={onMouseDown}>
      <div className="tb-group">
        <TbButton title="Bold (Ctrl/Cmd+B)" label="Bold" on={shown.bold} disabled={noEditor} onClick={() => run((c) => c.toggleBold())}>
          <b>B</b>
        </TbButton>
        <TbButton
          title="Italic (Ctrl/Cmd+I)"
          label="Italic"
          on={shown.italic}
          disabled={noEditor}
          onClick={() => run((c) => c.toggleItalic())}
        >
          <i>I</i>
        </TbButton>
        <TbButton
          title="Underline (Ctrl/Cmd+U)"
          label="Underline"
          on={shown.underline}
          disabled={noEditor}
          onClick={() => run((c) => c.toggleUnderline())}
        >
          <u>U</u>
        </TbButton>
      </div>

      <div className="tb-group">
        <select
          className="tb-select"
          title="Text style"
          disabled={noEditor}
          value={level}
          onChange={(e) => {
            const l = Number(e.target.value) as 0 | 1 | 2 | 3;
            run((c) => (l === 0 ? c.setParagraph() : c.setHeading({ level: l })));
          }}
        >
          {TEXT_STYLE_OPTIONS}
        </select>
        <select
          className="tb-select tb-font"
          title="Font"
          disabled={noEditor}
          value={style.fontFamily || FONTS[0].value}
          onPointerEnter={showFontFaces}
          onFocus={showFontFaces}
          onChange={(e) => {
            const value = e.target.value;
            app.typingStyle.current.fontFamily = value;
            run((c) => c.setFontFamily(value));
          }}
        >
          {fontFacesShown ? FONT_OPTIONS_IN_OWN_FACE : FONT_OPTIONS}
        </select>
        <select
          className="tb-select"
          title="Font size"
          disabled={noEditor}
          value={style.fontSize || DEFAULT_FONT_SIZE}
          onChange={(e) => {
            const value = e.target.value;
            app.typingStyle.current.fontSize = value;
            run((c) => c.setFontSize(value));
          }}
        >
          {FONT_SIZE_OPTIONS}
        </select>
      </div>

      <div className="tb-group tb-tight">
        <div className="pop-wrap">
          <TbButton title="Text color" disabled={noEditor} onClick={openColor}>
            <span className="color-a">
              A<span className="color-bar" style={{ background: currentColor }} />
            </span>
          </TbButton>
          {open === 'color' && (
            <Popover className="color-pop">
              <ColorPopover
                customShown={customShown}
                onToggleCustom={() => setCustomShown((s) => !s)}
                custom={custom}
                onCustom={setCustom}
                onApply={applyColor}
                onClear={() => {
                  delete app.typingStyle.current.color;
                  run((c) => c.unsetColor());
                  close();
                }}
                onPickedHex={(hex) => setCustom(hexToRgb(hex))}
              />
            </Popover>
          )}
        </div>
        <div className="pop-wrap">
          <TbButton
            title={armed ? 'Highlighter is on: drag across words to highlight them' : 'Highlighter: pick a colour, then drag across words'}
            label="Highlighter"
            on={!!armed}
            disabled={noEditor}
            onClick={() => toggle('highlight')}
          >
            <span className="color-a">
              <HighlighterIcon />
              {armed && <span className="color-bar" style={{ background: armed }} />}
            </span>
          </TbButton>
          {open === 'highlight' && (
            <Popover className="highlight-pop">
              <HighlightPopover
                armed={armed}
                onArm={armHighlight}
                onRemove={() => {
                  run((c) => c.unsetHighlight());
                  close();
                }}
                onStop={() => {
                  setArmed(null);
                  close();
                }}
              />
            </Popover>
          )}
        </div>
      </div>

      <div className="tb-group">
        {(['left', 'center', 'right'] as const).map((a, i) => (
          <TbButton key={a} title={`Align ${a}`} on={shown.align === a} disabled={noEditor} onClick={() => run((c) => c.setTextAlign(a))}>
            {['⇤', '↔', '⇥'][i]}
          </TbButton>
        ))}
        <TbButton title="Bullet list" on={shown.bulletList} disabled={noEditor} onClick={() => run((c) => c.toggleBulletList())}>
          •≡
        </TbButton>
        <TbButton title="Numbered list" on={shown.orderedList} disabled={noEditor} onClick={() => run((c) => c.toggleOrderedList())}>
          1.
        </TbButton>
      </div>

      <div className="tb-group">
        <TbButton title="Undo (Ctrl/Cmd+Z)" label="Undo" disabled={!journalCanStep('undo')} onClick={() => void runUndoRedo('undo')}>
          ↶
        </TbButton>
        <TbButton
          title="Redo (Ctrl+Y or Cmd+Shift+Z)"
          label="Redo"
          disabled={!journalCanStep('redo')}
          onClick={() => void runUndoRedo('redo')}
        >
          ↷
        </TbButton>
      </div>

      <div className="tb-group pop-wrap">
        <TbButton title="Page details: add or remove the date, title and tags" label="Page details" onClick={() => toggle('info')}>
          <CalendarIcon />
        </TbButton>
        {open === 'info' && (
          <Popover className="page-info-pop">
            <PageInfoPopover page={target} onToggle={togglePageRow} />
          </Popover>
        )}
      </div>

      <div className="tb-group pop-wrap">
        <TbButton title="Insert link" on={inLink} disabled={noEditor} onClick={prepareLink}>
          🔗
        </TbButton>
        {open === 'link' && (
          <Popover className="link-pop">
            <LinkPopover
              text={linkText}
              url={linkUrl}
              onText={setLinkText}
              onUrl={setLinkUrl}
              inLink={inLink}
              onApply={applyLink}
              onRemove={removeLink}
              onCancel={close}
            />
          </Popover>
        )}
      </div>

      <div className="tb-group pop-wrap">
        <TbButton title="Insert table" disabled={noEditor} onClick={() => toggle('table')}>
          ⊞
        </TbButton>
        {open === 'table' && (
          <Popover className="table-pop">
            <TablePopover rows={rows} cols={cols} onRows={setRows} onCols={setCols} onInsert={insertTable} onCancel={close} />
          </Popover>
        )}
      </div>

      {inTable && (
        <div className="tb-group" role="group" aria-label="Table">
          <TbButton className="tb-btn wide" title="Add a row below" onClick={() => run((c) => c.addRowAfter())}>
            + Row
          </TbButton>
          <TbButton className="tb-btn wide" title="Add a column to the right" onClick={() => run((c) => c.addColumnAfter())}>
            + Col
          </TbButton>
          <TbButton className="tb-btn wide" title="Delete this row" onClick={() => run((c) => c.deleteRow())}>
            − Row
          </TbButton>
          <TbButton className="tb-btn wide" title="Delete this column" onClick={() => run((c) => c.deleteColumn())}>
            − Col
          </TbButton>
          <TbButton className="tb-btn wide" title="Delete the whole table" onClick={() => run((c) => c.deleteTable())}>
            <BinIcon /> Table
          </TbButton>
        </div>
      )}

      <div className="tb-group pop-wrap">
        <TbButton title="Insert shape" onClick={() => toggle('shape')}>
          ◇
        </TbButton>
        {open === 'shape' && (
          <Popover className="shape-pop">
            <ShapePopover onPick={placeShape} />
          </Popover>
        )}
      </div>

      <div className="tb-group pop-wrap">
        <TbButton
          title="Insert emoji"
          disabled={noEditor}
          onClick={() => {
            setEmojiSearch('');
            toggle('emoji');
          }}
        >
          😊
        </TbButton>
        <TbButton title="Insert image (in line with the text)" label="Insert image" onClick={() => fileInput.current?.click()}>
          <ImageIcon />
        </TbButton>
        <input ref={fileInput} type="file" accept="image/jpeg,image/png,image/webp" hidden onChange={(e) => void onPicture(e)} />
        <TbButton title="Add a sticky note" label="Add sticky note" onClick={addNote}>
          <NoteIcon />
        </TbButton>
        {imageError && (
          <span className="error-text" role="alert">
            {imageError}
          </span>
        )}
        {open === 'emoji' && (
          <Popover className="emoji-pop">
            <EmojiPicker tab={emojiTab} onTab={setEmojiTab} search={emojiSearch} onSearch={setEmojiSearch} onPick={pickEmoji} />
          </Popover>
        )}
      </div>

      <div className="tb-group">
        <TbButton
          title="Pen (experimental)"
          label="Pen"
          on={pen.tool === 'pen'}
          onClick={() => setPen({ tool: pen.tool === 'pen' ? 'off' : 'pen' })}
        >
          ✒️
        </TbButton>
        <TbButton title="Eraser" on={pen.tool === 'eraser'} onClick={() => setPen({ tool: pen.tool === 'eraser' ? 'off' : 'eraser' })}>
          <EraserIcon />
        </TbButton>
        {pen.tool !== 'off' && (
          <>
            <input
              type="range"
              className="tb-slider"
              min={1}
              max={12}
              value={pen.size}
              title="Stroke size"
              onChange={(e) => setPen({ size: Number(e.target.value) })}
            />
            {INK_COLORS.map((c) => (
              <button
                key={c}
                type="button"
                className={c === pen.color ? 'tb-swatch on' : 'tb-swatch'}
                style={{ background: c }}
                aria-label={`Ink ${c}`}
                aria-pressed={c === pen.color}
                onClick={() => setPen({ color: c, tool: 'pen' })}
              />
            ))}
            <TbButton
              title="Undo stroke"
              onClick={() =>
                void journalUndoWithin(
                  'ink',
                  pages.map((p) => p.id),
                )
              }
            >
              ↶
            </TbButton>
            <TbButton title="Clear drawing on this page" label="Clear drawing" onClick={app.requestInkClear}>
              <BinIcon />
            </TbButton>
          </>
        )}
      </div>
    </div>
  );
});
