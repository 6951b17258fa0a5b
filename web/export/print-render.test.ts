// @vitest-environment jsdom
import { Blob as NodeBlob } from 'node:buffer';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const fake = vi.hoisted(() => ({
  desktop: true,
  // What the engine's JPEG encoder answers: a media type and the bytes.
  encoded: { type: 'image/jpeg', bytes: [0xff, 0xd8, 0xff, 0xe0, 1, 2] as number[] } as { type: string; bytes: number[] } | null,
  html2canvas: vi.fn(),
  save: vi.fn<(blob: Blob, name: string, extension: string) => Promise<boolean>>(),
  callNativeCommand: vi.fn<(name: string) => Promise<unknown>>(),
}));
vi.mock('html2canvas', () => ({ default: fake.html2canvas }));
vi.mock('./save-files', () => ({ saveFileWithDialog: fake.save }));
vi.mock('../shell/native', () => ({ isDesktopApp: () => fake.desktop, callNativeCommand: fake.callNativeCommand }));

import {
  COULD_NOT_RENDER,
  NO_PAGES_SELECTED,
  SHEETS_AT_ONCE,
  encodeSheet,
  exportBookletPdfs,
  exportPdf,
  printPages,
  renderPrintSheets,
} from './print-render';

function canvas(width = 1120): HTMLCanvasElement {
  return {
    width,
    height: 1520,
    toBlob(done: BlobCallback, type?: string) {
      expect(type).toBe('image/jpeg');
      const out = fake.encoded;
      done(out && (new NodeBlob([new Uint8Array(out.bytes)], { type: out.type }) as unknown as Blob));
    },
  } as unknown as HTMLCanvasElement;
}

function printRoot(sheets: number): HTMLElement {
  const root = document.createElement('div');
  root.className = 'print-root';
  for (let i = 0; i < sheets; i++) root.append(Object.assign(document.createElement('div'), { className: 'print-sheet' }));
  document.body.replaceChildren(root);
  return root;
}

const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a];

beforeEach(() => {
  // jsdom has no 2D context; the sheets' canvas only needs its transform reset.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ setTransform() {} } as never);
  fake.desktop = true;
  fake.encoded = { type: 'image/jpeg', bytes: [0xff, 0xd8, 0xff, 0xe0, 1, 2] };
  fake.html2canvas.mockReset().mockImplementation(async () => canvas());
  fake.save.mockReset().mockResolvedValue(true);
  fake.callNativeCommand.mockReset().mockResolvedValue(null);
});

describe('encoding a sheet', () => {
  it('keeps the JPEG bytes and the canvas size', async () => {
    const sheet = await encodeSheet(canvas());
    expect([...sheet.jpeg]).toEqual([0xff, 0xd8, 0xff, 0xe0, 1, 2]);
    expect([sheet.width, sheet.height]).toEqual([1120, 1520]);
  });

  it.each([
    ['an engine that falls back to PNG', { type: 'image/png', bytes: PNG }],
    ['PNG bytes labelled as JPEG', { type: 'image/jpeg', bytes: PNG }],
    ['too few bytes', { type: 'image/jpeg', bytes: [0xff, 0xd8] }],
    ['no picture at all', null],
  ])('refuses %s', async (_, encoded) => {
    fake.encoded = encoded;
    await expect(encodeSheet(canvas())).rejects.toThrow(COULD_NOT_RENDER);
  });
});

describe('exporting', () => {
  it('draws every sheet at scale 2 on white and offers "{name}.pdf"', async () => {
    const root = printRoot(3);
    expect(await exportPdf(root, 'Notebook')).toBe(true);
    expect(fake.html2canvas.mock.calls.map(([el]) => el)).toEqual([...root.children]);
    expect(fake.html2canvas.mock.calls[0][1]).toMatchObject({ scale: 2, backgroundColor: '#ffffff', useCORS: true });
    const [pdf, name, extension] = fake.save.mock.calls[0];
    expect([name, extension]).toEqual(['Notebook.pdf', 'pdf']);
    expect(pdf.type).toBe('application/pdf');
  });

  it('saves nothing, and draws no further sheets, when a sheet does not encode as JPEG', async () => {
    fake.encoded = { type: 'image/png', bytes: PNG };
    await expect(exportPdf(printRoot(10), 'Trip')).rejects.toThrow(COULD_NOT_RENDER);
    expect(fake.save).not.toHaveBeenCalled();
    expect(fake.html2canvas).toHaveBeenCalledTimes(SHEETS_AT_ONCE);
  });

  it('keeps the sheets in document order when later ones are drawn first', async () => {
    const root = printRoot(7);
    // Each sheet's canvas is told by its width; the earlier a sheet, the longer it takes.
    fake.html2canvas.mockImplementation(async (el: Element) => {
      const i = [...root.children].indexOf(el);
      await new Promise((done) => setTimeout(done, (7 - i) * 5));
      return canvas(100 + i);
    });
    expect((await renderPrintSheets(root)).map((sheet) => sheet.width)).toEqual([100, 101, 102, 103, 104, 105, 106]);
  });

  it("copies only the sheet's own line of the document, with every style, for each sheet", async () => {
    document.head.innerHTML = '<style>.page { color: red }</style><link rel="stylesheet" href="app.css">';
    document.body.innerHTML = `<div id="root"><div class="screen"><nav>bar</nav><style>.late {}</style>
      <div class="print-root"><div class="print-sheet" id="one"><div class="page"><p>text</p></div></div><div class="print-sheet" id="two"></div></div></div></div>`;
    await renderPrintSheets(document.querySelector<HTMLElement>('.print-root')!);
    const { ignoreElements } = fake.html2canvas.mock.calls[0][1] as { ignoreElements: (el: Element) => boolean };
    const left = (selector: string) => ignoreElements(document.querySelector(selector)!);
    expect(
      ['head', 'head style', 'head link', 'body', '#root', '.screen', '.print-root', '#one', '#one p', '.screen > style'].map(left),
    ).toEqual(Array(10).fill(false));
    expect(['nav', '#two'].map(left)).toEqual([true, true]);
  });

  it('fails with "No pages selected" for a root without sheets', async () => {
    await expect(exportPdf(printRoot(0), 'Trip')).rejects.toThrow(NO_PAGES_SELECTED);
    expect(fake.save).not.toHaveBeenCalled();
  });

  it.each([
    ['duplex-long', ['Trip (booklet).pdf']],
    ['duplex-short', ['Trip (booklet).pdf']],
    ['single-front', ['Trip (booklet, part 1 - print this first).pdf', 'Trip (booklet, part 2 - print this second).pdf']],
    ['single-back', ['Trip (booklet, part 1 - print this first).pdf', 'Trip (booklet, part 2 - print this second).pdf']],
  ] as const)('saves a booklet for the printer %s as %j', async (printer, names) => {
    expect(await exportBookletPdfs(printRoot(5), 'Trip', { printer, direction: 'ltr', paper: 'a4' })).toBe(true);
    expect(fake.save.mock.calls.map(([, name, ext]) => [name, ext])).toEqual(names.map((n) => [n, 'pdf']));
  });

  it('offers no part 2 when the first Save dialog is cancelled', async () => {
    fake.save.mockResolvedValueOnce(false);
    expect(await exportBookletPdfs(printRoot(5), 'Trip', { printer: 'single-front', direction: 'rtl', paper: 'letter' })).toBe(false);
    expect(fake.save).toHaveBeenCalledTimes(1);
  });
});

describe('printing', () => {
  it('asks the shell to print the web view in the desktop app', async () => {
    await printPages(printRoot(1));
    expect(fake.callNativeCommand).toHaveBeenCalledWith('print_webview');
  });

  it("uses the browser's print command elsewhere", async () => {
    fake.desktop = false;
    const print = vi.spyOn(window, 'print').mockImplementation(() => {});
    await printPages(printRoot(1));
    expect(print).toHaveBeenCalledTimes(1);
    expect(fake.callNativeCommand).not.toHaveBeenCalled();
  });

  it("passes the shell's refusal on", async () => {
    fake.callNativeCommand.mockRejectedValue('No print operation');
    await expect(printPages(printRoot(1))).rejects.toBe('No print operation');
  });
});
