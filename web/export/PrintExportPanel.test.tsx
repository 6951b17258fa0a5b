// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { notebook, page } from '../data/test-support/fixtures';

const actions = vi.hoisted(() => ({
  exportPdf: vi.fn<(root: HTMLElement, name: string) => Promise<boolean>>(),
  exportBookletPdfs: vi.fn<(root: HTMLElement, name: string, options: unknown) => Promise<boolean>>(),
  printPages: vi.fn<(root: HTMLElement) => Promise<void>>(),
}));
vi.mock('./print-render', () => actions);

import { PrintExportPanel } from './PrintExportPanel';

const book = notebook({ id: 'nb', title: '', theme: 'forest' });
const pages = Array.from({ length: 12 }, (_, i) => page('nb', i + 1, i === 3 ? {} : { contentHTML: `<p>page ${i + 1}</p>` }));

function open(currentPage = 5) {
  const onClose = vi.fn();
  render(<PrintExportPanel notebook={book} pages={pages} currentPage={currentPage} onClose={onClose} />);
  return onClose;
}
const sheetNumbers = () => [...document.querySelectorAll('.print-root > .print-sheet .page-number')].map((n) => Number(n.textContent));
const countText = () => screen.getByText(/pages? selected\./).textContent;
const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const box = (name: RegExp) => screen.getByRole('checkbox', { name }) as HTMLInputElement;

beforeEach(() => {
  actions.exportPdf.mockReset().mockResolvedValue(true);
  actions.exportBookletPdfs.mockReset().mockResolvedValue(true);
  actions.printPages.mockReset().mockResolvedValue();
});
afterEach(cleanup);

describe('the page choice', () => {
  it('starts on the current page, with the print root beside the panel', () => {
    open(5);
    expect((screen.getByRole('radio', { name: 'Current page (5)' }) as HTMLInputElement).checked).toBe(true);
    expect(screen.getByRole('radio', { name: 'Entire notebook (12 pages)' })).toBeTruthy();
    const root = document.querySelector('.print-root')!;
    expect(root.getAttribute('data-theme')).toBe('forest');
    expect(root.getAttribute('aria-hidden')).toBe('true');
    expect(root.closest('.modal-backdrop')).toBeNull();
    expect(sheetNumbers()).toEqual([5]);
    expect(countText()).toBe('1 page selected. Enable “Background graphics” in the print dialog to keep paper and lines.');
  });

  it('follows a backwards range and a custom list, turning the choice on by focus', () => {
    open();
    const [fromField, toField] = screen.getAllByRole('spinbutton') as HTMLInputElement[];
    expect([fromField.value, toField.value]).toEqual(['1', '12']);
    fireEvent.focus(fromField);
    expect((screen.getByRole('radio', { name: 'Page range' }) as HTMLInputElement).checked).toBe(true);
    fireEvent.change(fromField, { target: { value: '9' } });
    fireEvent.change(toField, { target: { value: '3' } });
    expect(sheetNumbers()).toEqual([3, 4, 5, 6, 7, 8, 9]);
    const list = screen.getByPlaceholderText('4, 7, 11, 18');
    fireEvent.focus(list);
    fireEvent.change(list, { target: { value: '1-3, 7, x' } });
    expect(sheetNumbers()).toEqual([1, 2, 3, 7]);
    fireEvent.click(box(/Skip blank pages/));
    fireEvent.click(box(/Plain white/));
    expect(countText()).toBe('4 pages selected.');
    expect(document.querySelectorAll('.print-sheet.plain')).toHaveLength(4);
  });

  it('draws page 1 as a right-hand page and page 2 as a left-hand page', () => {
    open();
    fireEvent.click(screen.getByRole('radio', { name: /Entire notebook/ }));
    const sides = [...document.querySelectorAll('.print-sheet > .page')].slice(0, 2).map((p) => p.classList.contains('right'));
    expect(sides).toEqual([true, false]);
  });

  it('refuses to act on no page: an empty From, or a blank current page skipped', async () => {
    open(4);
    fireEvent.click(box(/Skip blank pages/));
    expect(countText()).toMatch(/^0 pages selected\./);
    fireEvent.click(button('Export as PDF'));
    expect(screen.getByText('Choose at least one valid page.').className).toBe('error-text');
    fireEvent.click(box(/Skip blank pages/));
    const fromField = screen.getAllByRole('spinbutton')[0];
    fireEvent.focus(fromField);
    fireEvent.change(fromField, { target: { value: '' } });
    fireEvent.click(button('Print…'));
    expect(screen.getByText('Choose at least one valid page.')).toBeTruthy();
    expect(actions.exportPdf).not.toHaveBeenCalled();
    expect(actions.printPages).not.toHaveBeenCalled();
  });
});

describe('the actions', () => {
  it('exports under "Notebook" for an empty title and reports it dim', async () => {
    open();
    await act(async () => fireEvent.click(button('Export as PDF')));
    expect(actions.exportPdf).toHaveBeenCalledWith(document.querySelector('.print-root'), 'Notebook');
    expect(screen.getByText('PDF saved.').className).toBe('dim');
  });

  it('is busy while working: both buttons off, "Working…", then free again', async () => {
    let finish!: (saved: boolean) => void;
    actions.exportPdf.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    open();
    await act(async () => fireEvent.click(button('Export as PDF')));
    expect(button('Working…').disabled).toBe(true);
    expect(button('Print…').disabled).toBe(true);
    fireEvent.click(button('Working…'));
    expect(actions.exportPdf).toHaveBeenCalledTimes(1);
    await act(async () => finish(false));
    expect(button('Export as PDF').disabled).toBe(false);
    expect(screen.queryByText(/saved|went wrong/)).toBeNull();
  });

  it('makes a booklet with the chosen options and says to print part 1 first', async () => {
    open();
    fireEvent.click(box(/Booklet/));
    expect(button('Print…').disabled).toBe(true);
    expect(button('Print…').title).toBe('A booklet is made as a PDF: export it, then print the PDF on both sides');
    fireEvent.change(screen.getByRole('combobox', { name: 'My printer' }), { target: { value: 'single-back' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Reading direction' }), { target: { value: 'rtl' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Paper size' }), { target: { value: 'letter' } });
    expect(screen.getByText(/^Two PDFs are saved\. Print part 1 first\. Turn the printed pile over/)).toBeTruthy();
    await act(async () => fireEvent.click(button('Export as PDF')));
    expect(actions.exportBookletPdfs.mock.calls[0][2]).toEqual({ printer: 'single-back', direction: 'rtl', paper: 'letter' });
    expect(screen.getByText('Both PDFs saved. Print part 1 first.')).toBeTruthy();
    fireEvent.click(box(/Booklet/));
    expect(screen.queryByRole('combobox')).toBeNull();
    expect(button('Print…').disabled).toBe(false);
    fireEvent.click(box(/Booklet/));
    expect((screen.getByRole('combobox', { name: 'My printer' }) as HTMLSelectElement).value).toBe('single-back');
  });

  it.each([
    [new Error('Could not render a page'), 'Could not render a page'],
    ['Could not write /x.pdf: Permission denied', 'Something went wrong'],
  ])('shows the failure %j as %j and keeps the choices', async (failure, text) => {
    actions.exportPdf.mockRejectedValue(failure);
    open();
    fireEvent.click(screen.getByRole('radio', { name: /Entire notebook/ }));
    await act(async () => fireEvent.click(button('Export as PDF')));
    expect(screen.getByText(text).className).toBe('error-text');
    expect(sheetNumbers()).toHaveLength(12);
    expect(button('Export as PDF').disabled).toBe(false);
  });

  it('prints and clears the message; a refusal shows "Something went wrong"', async () => {
    open();
    await act(async () => fireEvent.click(button('Print…')));
    expect(actions.printPages).toHaveBeenCalledWith(document.querySelector('.print-root'));
    actions.printPages.mockRejectedValue('No printer');
    await act(async () => fireEvent.click(button('Print…')));
    expect(screen.getByText('Something went wrong')).toBeTruthy();
  });

  it('prints the chosen pages as settling left them: inserted pages and pages written to go with them', async () => {
    // Settling page 4 of "4, 7" inserts a page after it and writes to page 5: the old page 7 is now page 8.
    const settled = [
      ...pages.slice(0, 4),
      page('nb', 5, { id: 'inserted', contentHTML: '<p>carried</p>' }),
      { ...pages[4], pageNumber: 6, contentHTML: '<p>carried on</p>' },
      ...pages.slice(5).map((p) => ({ ...p, pageNumber: p.pageNumber + 1 })),
    ];
    const texts: string[][] = [];
    actions.printPages.mockImplementation(async (root) => {
      texts.push([...root.querySelectorAll('.print-sheet')].map((s) => s.textContent ?? ''));
    });
    const settlePages = vi.fn(async () => settled);
    render(<PrintExportPanel notebook={book} pages={pages} currentPage={1} onClose={() => {}} settlePages={settlePages} />);
    const list = screen.getByPlaceholderText('4, 7, 11, 18');
    fireEvent.focus(list);
    fireEvent.change(list, { target: { value: '4, 7' } });
    await act(async () => fireEvent.click(button('Print…')));
    expect(settlePages).toHaveBeenCalledWith([pages[3].id, pages[6].id]);
    expect(texts).toHaveLength(1);
    // Each sheet's text, then its page number.
    expect(texts[0]).toEqual(['4', 'carried5', 'carried on6', 'page 78']);
  });

  it('does not print when the overflow before it cannot be written', async () => {
    const settlePages = vi.fn(async () => Promise.reject(new Error('disk full')));
    render(<PrintExportPanel notebook={book} pages={pages} currentPage={2} onClose={() => {}} settlePages={settlePages} />);
    await act(async () => fireEvent.click(button('Print…')));
    expect(actions.printPages).not.toHaveBeenCalled();
    expect(screen.getByText('disk full').className).toBe('error-text');
  });

  it('closes through the frame', () => {
    const onClose = open();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalled();
  });
});
