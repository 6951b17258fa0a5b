// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { Blob as NodeBlob } from 'node:buffer';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/db';
import { clearDatabase, notebook } from '../data/test-support/fixtures';
import { AppProvider } from '../shell/AppContext';
import { COVER_OPEN_MS, CoverScreen } from './CoverScreen';

const encode = vi.hoisted(() => vi.fn());
vi.mock('../editor/picture-data', () => ({
  imageToDataUrl: encode,
  dataUrlToBlob: () => new NodeBlob([new Uint8Array([1, 2, 3])], { type: 'image/png' }),
}));

beforeEach(() => {
  encode.mockReset();
  encode.mockResolvedValue({ src: 'data:image/png;base64,AQID', w: 640, h: 480 });
  localStorage.clear();
});
afterEach(async () => {
  cleanup();
  await clearDatabase();
});

async function showCover(over: Parameters<typeof notebook>[0] = {}, onOpen = vi.fn()) {
  const nb = notebook({ title: 'Garden', ...over });
  await db.notebooks.add(nb);
  render(
    <AppProvider>
      <CoverScreen notebookId={nb.id} onOpen={onOpen} onBack={() => {}} />
    </AppProvider>,
  );
  await screen.findByLabelText('Notebook title');
  return { id: nb.id, onOpen };
}

const titleField = () => screen.getByLabelText('Notebook title') as HTMLTextAreaElement;
const stored = async (id: string) => (await db.notebooks.get(id))!;

describe('cover fields', () => {
  it('Enter in the title saves it and leaves the field', async () => {
    const { id } = await showCover();
    const field = titleField();
    field.focus();
    fireEvent.change(field, { target: { value: 'Vegetable garden' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(document.activeElement).not.toBe(field);
    await waitFor(async () => expect((await stored(id)).title).toBe('Vegetable garden'));
  });

  it.each([
    ['a blank title shows the previous one', '   ', [], 'Garden'],
    ['a taken title gets " (1)"', 'Recipes', ['Recipes'], 'Recipes (1)'],
    ['the next free number when " (1)" is taken too', 'recipes', ['Recipes', 'Recipes (1)'], 'recipes (2)'],
    ['a messy title shows normalised', '  Two \t words ', [], 'Two words'],
  ])('%s', async (_name, typed, others, shown) => {
    await db.notebooks.bulkAdd(others.map((title) => notebook({ title })));
    const { id } = await showCover();
    fireEvent.change(titleField(), { target: { value: typed } });
    fireEvent.blur(titleField());
    await waitFor(() => expect(titleField().value).toBe(shown));
    expect((await stored(id)).title).toBe(shown);
  });

  it('pasted lines in the owner become one line, saved when the field is left', async () => {
    const { id } = await showCover();
    const owner = screen.getByLabelText('Owner') as HTMLTextAreaElement;
    fireEvent.change(owner, { target: { value: 'Ann\r\n\nLee\nSmith' } });
    expect(owner.value).toBe('Ann Lee Smith');
    expect((await stored(id)).owner).toBe('');
    fireEvent.blur(owner);
    await waitFor(async () => expect((await stored(id)).owner).toBe('Ann Lee Smith'));
  });

  it('names the opening before this one, or none', async () => {
    await showCover({ lastOpenedAt: Date.now() });
    expect(screen.getByText('Not opened before')).toBeTruthy();
    cleanup();
    await showCover({ title: 'Other', prevOpenedAt: Date.UTC(2024, 2, 5, 9, 7) });
    expect(screen.getByText(/^Last opened .+ at .+$/)).toBeTruthy();
  });
});

describe('cover picture', () => {
  const choose = async (file: unknown) => {
    const input = document.querySelector('input[type="file"]') as HTMLInputElement;
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    await act(async () => {
      fireEvent.change(input);
    });
  };

  it('runs the intake again for the same file chosen twice', async () => {
    const { id } = await showCover();
    const file = new NodeBlob(['x'], { type: 'image/png' });
    await choose(file);
    await waitFor(async () => expect((await stored(id)).coverImage).toBeDefined());
    await choose(file);
    await waitFor(() => expect(encode).toHaveBeenCalledTimes(2));
    expect(encode).toHaveBeenLastCalledWith(file, 640);
  });

  it('shows the refusal and keeps the stored picture', async () => {
    const { id } = await showCover({ coverImage: new NodeBlob(['old'], { type: 'image/jpeg' }) as unknown as Blob });
    await choose(new NodeBlob(['x'], { type: 'image/gif' }));
    expect(screen.getByRole('alert').textContent).toBe('Choose a JPEG, PNG or WebP picture.');
    expect(encode).not.toHaveBeenCalled();
    expect((await stored(id)).coverImage?.size).toBe(3);
    encode.mockRejectedValueOnce({});
    await choose(new NodeBlob(['x'], { type: 'image/webp' }));
    expect(screen.getByRole('alert').textContent).toBe('That picture could not be used.');
  });
});

describe('opening', () => {
  it('with reduced motion opens at once', async () => {
    localStorage.setItem('reduceMotion', '1');
    const { onOpen } = await showCover();
    fireEvent.click(screen.getByText('Open Notebook'));
    expect(onOpen).toHaveBeenCalledTimes(1);
  });

  it('otherwise swings the cover open for 900 ms first', async () => {
    const { onOpen } = await showCover();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      fireEvent.click(screen.getByText('Open Notebook'));
      expect(document.querySelector('.cover-book.opening')).not.toBeNull();
      act(() => vi.advanceTimersByTime(COVER_OPEN_MS - 1));
      expect(onOpen).not.toHaveBeenCalled();
      act(() => vi.advanceTimersByTime(1));
      expect(onOpen).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
