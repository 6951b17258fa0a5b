// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { act, render } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { page as pageRecord } from '../data/test-support/fixtures';
import { AppProvider } from '../shell/AppContext';
import { useApp } from '../shell/useApp';
import { clearJournal } from '../editor/journal';
import { InkLayer } from './InkLayer';

const page = () => pageRecord('nb', 1, { id: 'ink-page' });

/** Clears the page's drawing as the toolbar's "Clear drawing" does, once asked. */
function ClearButton({ when }: { when: boolean }) {
  const app = useApp();
  useEffect(() => {
    if (!when) return;
    app.setActivePageId('ink-page');
  }, [when]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (when && app.activePageId === 'ink-page') app.requestInkClear();
  }, [when, app.activePageId]); // eslint-disable-line react-hooks/exhaustive-deps
  return null;
}

afterEach(() => {
  vi.restoreAllMocks();
  clearJournal();
});

describe('the ink layer', () => {
  it('gives a page without a drawing no pixel store until the drawing is cleared', async () => {
    const getContext = vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const view = render(
      <AppProvider>
        <InkLayer page={page()} />
        <ClearButton when={false} />
      </AppProvider>,
    );
    await act(async () => void (await new Promise((r) => setTimeout(r, 20))));
    expect(view.container.querySelector('canvas')!.dataset.ready).toBe('true');
    expect(getContext).not.toHaveBeenCalled();
    view.rerender(
      <AppProvider>
        <InkLayer page={page()} />
        <ClearButton when={true} />
      </AppProvider>,
    );
    await act(async () => void (await new Promise((r) => setTimeout(r, 20))));
    expect(getContext).toHaveBeenCalledWith('2d');
  });
});
