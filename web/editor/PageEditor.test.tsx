// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import type { Editor } from '@tiptap/core';
import { db } from '../data/db';
import type { Page } from '../data/records';
import { clearDatabase, seedNotebook } from '../data/test-support/fixtures';
import { AppProvider } from '../shell/AppContext';
import { SAVE_ERROR_EVENT, type SaveErrorDetail } from './autosave';
import { clearJournal, journalUndo } from './journal';
import { NOTEBOOK_FLUSH_EVENT } from './notebook-flush';
import { Editor as BareEditor } from '@tiptap/core';
import { find as findAddresses } from 'linkifyjs';
import { isLinkAddressAllowed, mayHoldAddress, pageExtensions } from './page-extensions';
import type { PageLayers } from './page-layers';
import { holdText, isHoldingPage, startTypingHold } from './typing-hold';
import { PageEditor, tagsFromText, type PageEditorProps } from './PageEditor';

let editor: Editor | null = null;

// Stand-ins for the view's layers: each marks where the page put it and what it was given.
const markedLayers: PageLayers = {
  WrapFloats: ({ shapes, wrapTop }) => <div data-layer="wrap" data-shapes={shapes.length} data-top={wrapTop} />,
  ShapeLayer: ({ page, facingPage, interactive }) => (
    <div data-layer="shapes" data-page={page.id} data-facing={facingPage?.id ?? ''} data-interactive={interactive} />
  ),
  ImageLayer: ({ page, interactive }) => <div data-layer="images" data-page={page.id} data-interactive={interactive} />,
  InkLayer: ({ page }) => <div data-layer="ink" data-page={page.id} />,
};

async function mount(over: Partial<Page> = {}, props: Partial<PageEditorProps> = {}) {
  const { nb, pages } = await seedNotebook({}, 2, { contentHTML: '<p>hello</p>', ...over });
  const page = pages[0];
  const onBackAtStart = vi.fn();
  const base = (p: Page, more: Partial<PageEditorProps> = {}) => (
    <AppProvider>
      <PageEditor
        page={p}
        side="left"
        notebook={nb}
        layers={markedLayers}
        onOverflow={() => {}}
        onEditor={(_id, e) => (editor = e)}
        getNext={() => null}
        onBackAtStart={onBackAtStart}
        {...props}
        {...more}
      />
    </AppProvider>
  );
  const view = render(base(page));
  const rerender = async () => {
    const fresh = (await db.pages.get(page.id))!;
    view.rerender(base(fresh));
    return fresh;
  };
  return {
    page,
    view,
    onBackAtStart,
    rerender,
    rerenderWith: (p: Page, more: Partial<PageEditorProps> = {}) => view.rerender(base(p, more)),
  };
}

beforeEach(async () => {
  await clearDatabase();
  editor = null;
});
afterEach(() => {
  cleanup();
  clearJournal();
  vi.useRealTimers();
});

describe('page editor', () => {
  it('takes in a newer stored version only when unfocused with nothing pending', async () => {
    const { page, rerenderWith } = await mount();
    const ed = editor!;
    // A pending save keeps the page's own text.
    act(() => {
      ed.commands.insertContentAt(1, 'x');
    });
    rerenderWith({ ...page, contentHTML: '<p>from elsewhere</p>', updatedAt: page.updatedAt + 5 });
    expect(ed.getHTML()).toBe('<p>xhello</p>');
    // Once saved and unfocused, the same version comes in at the record's next change.
    act(() => window.dispatchEvent(new Event(NOTEBOOK_FLUSH_EVENT)));
    await vi.waitFor(async () => expect((await db.pages.get(page.id))!.contentHTML).toBe('<p>xhello</p>'));
    rerenderWith({ ...page, contentHTML: '<p>from elsewhere</p>', updatedAt: page.updatedAt + 10_000_000_000_000 });
    expect(ed.getHTML()).toBe('<p>from elsewhere</p>');
    // A focused page ignores it.
    ed.view.dom.focus();
    rerenderWith({ ...page, contentHTML: '<p>third</p>', updatedAt: page.updatedAt + 20_000_000_000_000 });
    expect(ed.getHTML()).toBe('<p>from elsewhere</p>');
  });

  it('announces a failed save for the banner, stays unsaved, and writes again on the next flush', async () => {
    const { page } = await mount();
    const ed = editor!;
    const announced: SaveErrorDetail[] = [];
    const listen = (e: Event) => announced.push((e as CustomEvent<SaveErrorDetail>).detail);
    window.addEventListener(SAVE_ERROR_EVENT, listen);
    try {
      act(() => {
        ed.commands.insertContentAt(1, 'x');
      });
      db.close({ disableAutoOpen: true });
      act(() => window.dispatchEvent(new Event(NOTEBOOK_FLUSH_EVENT)));
      await vi.waitFor(() => expect(announced).toHaveLength(1));
      expect(announced[0].pageId).toBe(page.id);
      expect(announced[0].text).not.toBe('');
      await db.open();
      act(() => window.dispatchEvent(new Event(NOTEBOOK_FLUSH_EVENT)));
      await vi.waitFor(async () => expect((await db.pages.get(page.id))!.contentHTML).toBe('<p>xhello</p>'));
    } finally {
      window.removeEventListener(SAVE_ERROR_EVENT, listen);
      if (!db.isOpen()) await db.open();
    }
  });

  it('stores tags without empty parts and keeps showing them as typed', async () => {
    const { page, view } = await mount();
    const input = view.container.querySelector('input.page-tags') as HTMLInputElement;
    fireEvent.change(input, { target: { value: ' travel, ,  food ,,' } });
    expect(input.value).toBe(' travel, ,  food ,,');
    await vi.waitFor(async () => expect((await db.pages.get(page.id))!.tags).toEqual(['travel', 'food']));
    expect(tagsFromText(',,')).toEqual([]);
  });

  it('removes the title in one undoable step, and undo brings back row and text', async () => {
    const { page, view, rerender } = await mount({ title: 'Monday', showTitle: true });
    const title = () => view.container.querySelector('.page-title-input') as HTMLTextAreaElement | null;
    expect(title()!.value).toBe('Monday');
    fireEvent.click(view.getByLabelText('Remove title'));
    await vi.waitFor(async () => expect((await db.pages.get(page.id))!.showTitle).toBe(false));
    await act(async () => void (await rerender()));
    expect(title()).toBeNull();
    await act(async () => expect(await journalUndo()).toBe(true));
    const restored = await db.pages.get(page.id);
    expect(restored).toMatchObject({ title: 'Monday', showTitle: true });
    await act(async () => void (await rerender()));
    expect(title()!.value).toBe('Monday');
  });

  it.each([
    ['Backspace', {}, true],
    ['ArrowLeft', {}, true],
    ['ArrowUp', {}, true],
    ['Backspace', { shiftKey: true }, false],
    ['ArrowLeft', { ctrlKey: true }, false],
  ])('hands %s %o at the start of the text to the notebook view: %s', async (key, mods, handed) => {
    const { page, onBackAtStart } = await mount();
    const ed = editor!;
    ed.commands.setTextSelection(1);
    fireEvent.keyDown(ed.view.dom, { key, ...mods });
    if (handed) expect(onBackAtStart).toHaveBeenCalledWith(expect.objectContaining({ id: page.id }), key);
    else expect(onBackAtStart).not.toHaveBeenCalled();
    // Not at the start: the editor's own key (jsdom cannot lay out the arrow keys' caret moves).
    onBackAtStart.mockClear();
    ed.commands.setTextSelection(3);
    fireEvent.keyDown(ed.view.dom, { key: 'Backspace' });
    expect(onBackAtStart).not.toHaveBeenCalled();
  });

  it('serves an autofocus request after a number of blocks, typing the held keys there', async () => {
    const onAutoFocused = vi.fn();
    startTypingHold('elsewhere', () => {});
    holdText('xy');
    await mount({ contentHTML: '<p>one</p><p>two</p><p>three</p>' }, { autoFocus: true, focusBlocks: 2, onAutoFocused });
    expect(editor!.getHTML()).toBe('<p>one</p><p>twoxy</p><p>three</p>');
    expect(onAutoFocused).toHaveBeenCalledTimes(1);
    expect(isHoldingPage('elsewhere')).toBe(false);
  });

  it('serves a later autofocus request on a page that stays mounted', async () => {
    const onAutoFocused = vi.fn();
    const { page, rerenderWith } = await mount(
      { contentHTML: '<p>one</p><p>two</p><p>three</p>' },
      { autoFocus: true, focusBlocks: 1, onAutoFocused },
    );
    expect(onAutoFocused).toHaveBeenCalledTimes(1);
    expect(editor!.state.selection.from).toBe(4);
    // The view clears its request; a re-render while it stays cleared or set asks nothing new.
    act(() => rerenderWith(page, { autoFocus: false }));
    act(() => rerenderWith(page, { autoFocus: false }));
    expect(onAutoFocused).toHaveBeenCalledTimes(1);
    // A new request for the same page, after three blocks, with keys held meanwhile.
    startTypingHold('elsewhere', () => {});
    holdText('z');
    act(() => rerenderWith(page, { autoFocus: true, focusBlocks: 3 }));
    expect(onAutoFocused).toHaveBeenCalledTimes(2);
    expect(editor!.getHTML()).toBe('<p>one</p><p>two</p><p>threez</p>');
    act(() => rerenderWith(page, { autoFocus: true, focusBlocks: 3 }));
    expect(onAutoFocused).toHaveBeenCalledTimes(2);
  });

  it('built dormant, stays out of reach and unregistered, takes in stored text, and wakes as the same editor', async () => {
    const onAutoFocused = vi.fn();
    startTypingHold('elsewhere', () => {});
    holdText('xy');
    const request = { autoFocus: true, focusBlocks: 2, onAutoFocused };
    const { page, view, rerenderWith } = await mount({ contentHTML: '<p>one</p>' }, { ...request, dormant: true });
    const dom = view.container.querySelector('.ProseMirror')!;
    expect(view.container.querySelector('.page')!.hasAttribute('inert')).toBe(true);
    expect(editor).toBeNull();
    expect(onAutoFocused).not.toHaveBeenCalled();
    expect(isHoldingPage('elsewhere')).toBe(true);
    // The flow writes the record while the leaf turns.
    const carried = { ...page, contentHTML: '<p>one</p><p>two</p>', updatedAt: page.updatedAt + 5 };
    act(() => rerenderWith(carried, { ...request, dormant: true }));
    expect(dom.innerHTML).toContain('two');
    act(() => rerenderWith(carried, { ...request, dormant: false }));
    expect(view.container.querySelector('.ProseMirror')).toBe(dom);
    expect(view.container.querySelector('.page')!.hasAttribute('inert')).toBe(false);
    expect(editor!.view.dom).toBe(dom);
    expect(onAutoFocused).toHaveBeenCalledTimes(1);
    expect(editor!.getHTML()).toBe('<p>one</p><p>twoxy</p>');
  });

  it('puts the caret of a focus request at its position when it names one', async () => {
    startTypingHold('elsewhere', () => {});
    holdText('y');
    await mount({ contentHTML: '<p>one</p><p>two</p>' }, { autoFocus: true, focusBlocks: 2, focusPos: 3 });
    expect(editor!.getHTML()).toBe('<p>onye</p><p>two</p>');
  });

  it('keeps a requested caret position within the requested blocks', async () => {
    // A blank that ended the carried text is gone once the stored page is read.
    await mount({ contentHTML: '<p>one</p><p>two</p>' }, { autoFocus: true, focusBlocks: 1, focusPos: 5 });
    expect(editor!.state.selection.from).toBe(4);
  });

  it('draws the handed layers in their places with the page they belong to', async () => {
    const { page, view } = await mount({ shapes: [] }, { facingPage: null });
    const wrap = view.container.querySelector('.editor-wrap')!;
    expect(wrap.firstElementChild!.getAttribute('data-layer')).toBe('wrap');
    expect(wrap.lastElementChild!.classList.contains('tiptap-content')).toBe(true);
    const after = [...view.container.querySelectorAll('.page-body ~ [data-layer]')];
    expect(after.map((el) => el.getAttribute('data-layer'))).toEqual(['shapes', 'images', 'ink']);
    for (const el of after) expect(el.getAttribute('data-page')).toBe(page.id);
    expect(after[0].getAttribute('data-interactive')).toBe('true');
    expect(after[1].getAttribute('data-interactive')).toBe('true');
  });

  it('names the page in the editable element', async () => {
    await mount();
    expect(editor!.view.dom.getAttribute('aria-label')).toBe('Page 1 text');
    expect(editor!.view.dom.getAttribute('spellcheck')).toBe('true');
  });
});

describe('links', () => {
  it.each([
    ['https://example.com/a', true],
    ['http://example.com', true],
    ['mailto:me@example.com', true],
    ['tel:+4912345', true],
    ['ftp://files.example.com', false],
    ['HTTPS://example.com', false],
    ['example.com', true],
    ['me@example.com', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['data:text/html,x', false],
    ['quillet://open/1', false],
    ['notes/today', false],
  ])('%s is kept as a link: %s', (url, ok) => {
    expect(isLinkAddressAllowed(url)).toBe(ok);
  });

  it.each([
    ['see example.com today', 'http://example.com'],
    ['write to me@example.com', 'mailto:me@example.com'],
    ['at https://example.com/a?b=c then', 'https://example.com/a?b=c'],
    ['start localhost now', 'http://localhost'],
    ['ink paper river quiet lantern', null],
  ])('pasted "%s" links %s', (text, href) => {
    // jsdom 27 has neither ClipboardEvent nor DataTransfer; the paste rules make an event to hand to their finders.
    vi.stubGlobal('ClipboardEvent', class extends Event {});
    vi.stubGlobal('DataTransfer', class {});
    const bare = new BareEditor({ extensions: pageExtensions({ unit: () => 32, onFix: null }), content: '<p></p>' });
    bare.commands.insertContent(text, { applyPasteRules: true });
    const links = [...bare.view.dom.querySelectorAll('a')].map((a) => a.getAttribute('href'));
    bare.destroy();
    vi.unstubAllGlobals();
    expect(links).toEqual(href ? [href] : []);
  });

  it('skips only pasted text in which the link recogniser finds no address', () => {
    // Addresses of every kind the recogniser knows, and near misses, among plain words.
    const pieces = [
      'ink',
      'example.com',
      'a@b',
      'me@example.org',
      'mailto:x',
      'localhost',
      'LocalHost:8080',
      'x.y',
      '127.0.0.1',
      '・',
      'ｅxample。com',
      'tel:+49',
      'notes/today',
      '#tag',
      'a-b_c',
      '42',
    ];
    let seed = 7;
    const pick = () => pieces[(seed = (seed * 16807) % 2147483647) % pieces.length];
    for (let i = 0; i < 400; i++) {
      const text = Array.from({ length: 1 + (i % 5) }, pick).join(i % 2 ? ' ' : '');
      if (!mayHoldAddress(text)) expect(findAddresses(text), text).toEqual([]);
    }
    expect(mayHoldAddress('ink paper river')).toBe(false);
  });

  it('reads a stored link of another kind as plain text', async () => {
    await mount({ contentHTML: '<p><a href="javascript:alert(1)">x</a> <a href="https://example.com">y</a></p>' });
    expect(editor!.getHTML()).not.toContain('javascript');
    expect(editor!.getHTML()).toContain('href="https://example.com"');
  });
});
