import { describe, expect, it } from 'vitest';
import { formatPdfDecimal, imagesToPdf, writePdf, writePdfBytes, type PdfPage, type RenderedSheet } from './pdf-writer';
import { blobBytes, readPdf } from './test-support/pdf-test-reader';

const latin1 = new TextDecoder('latin1');

/** A stand-in picture whose bytes name it, so a test can tell pictures apart. */
function sheet(label: string, width = 1120, height = 1520): RenderedSheet {
  return { jpeg: new TextEncoder().encode(`JPEG:${label}`), width, height };
}

describe('writePdf: the one-page plain file', () => {
  // A 1,000-byte picture whose bytes cover 0..255, the high half included.
  const jpeg = Uint8Array.from({ length: 1000 }, (_, i) => (i * 7) % 256);
  const picture: RenderedSheet = { jpeg, width: 1120, height: 1520 };

  it('writes the documented 1,704 bytes exactly', async () => {
    const lines = (...l: string[]) => l.map((line) => `${line}\n`).join('');
    const ascii = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));
    const expected = [
      ascii('%PDF-1.4\n'),
      Uint8Array.of(0x25, 0xe2, 0xe3, 0xcf, 0xd3, 0x0a),
      ascii(lines('1 0 obj', '<< /Type /Catalog /Pages 2 0 R >>', 'endobj')),
      ascii(lines('2 0 obj', '<< /Type /Pages /Count 1 /Kids [3 0 R] >>', 'endobj')),
      ascii(
        lines(
          '3 0 obj',
          '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>',
          'endobj',
        ),
      ),
      ascii(lines('4 0 obj', '<< /Length 43 >>', 'stream', 'q 595.28 0 0 807.88 0.00 17.00 cm /Im0 Do Q', 'endstream', 'endobj')),
      ascii(
        lines(
          '5 0 obj',
          '<< /Type /XObject /Subtype /Image /Width 1120 /Height 1520 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length 1000 >>',
          'stream',
        ),
      ),
      jpeg,
      ascii(lines('', 'endstream', 'endobj')),
      ascii(
        lines(
          'xref',
          '0 6',
          '0000000000 65535 f ',
          '0000000015 00000 n ',
          '0000000064 00000 n ',
          '0000000121 00000 n ',
          '0000000257 00000 n ',
          '0000000350 00000 n ',
        ),
      ),
      ascii(lines('trailer', '<< /Size 6 /Root 1 0 R >>', 'startxref', '1520', '%%EOF')),
    ];
    const want = new Uint8Array(expected.reduce((n, part) => n + part.length, 0));
    expected.reduce((at, part) => (want.set(part, at), at + part.length), 0);

    const blob = imagesToPdf([picture]);
    expect(blob.type).toBe('application/pdf');
    const got = await blobBytes(blob);
    expect(got.length).toBe(1704);
    expect(Buffer.from(got).equals(Buffer.from(want))).toBe(true);

    const read = readPdf(got);
    expect(read.offsets.slice(1)).toEqual([15, 64, 121, 257, 350]);
    expect(read.xrefOffset).toBe(1520);
  });

  it('passes the picture bytes through unchanged', () => {
    const [page] = readPdf(
      writePdfBytes([{ width: 595.28, height: 841.89, placements: [{ img: picture, x: 0, y: 0, w: 1, h: 1 }] }]),
    ).pages;
    expect(page.draws[0].data).toEqual(jpeg);
  });
});

describe('formatPdfDecimal', () => {
  it.each([
    ['841.89 / 2, a double just below 420.945', 841.89 / 2, '420.94'],
    ['(841.89 - 807.88) / 2, just below 17.005', (841.89 - 807.88) / 2, '17.00'],
    ['an exact tie rounds away from zero', 12.125, '12.13'],
    ['a negative exact tie', -12.125, '-12.13'],
    ['whole numbers get two decimals', 396, '396.00'],
    ['zero', 0, '0.00'],
    ['negative zero has no sign', -0, '0.00'],
    ['a tiny negative that rounds to zero has no sign', -0.001, '0.00'],
    ['2.675 lies below the half in binary', 2.675, '2.67'],
    ['1.005 lies below the half in binary', 1.005, '1.00'],
    ['0.005 lies above the half in binary', 0.005, '0.01'],
    ['a value just under one rounds up to it', 0.999, '1.00'],
    ['a subnormal', 5e-324, '0.00'],
    ['a large value with an exact binary fraction', 123456789.125, '123456789.13'],
    ['a value beyond 2^53', 2 ** 60, '1152921504606846976.00'],
  ])('%s', (_, value, written) => {
    expect(formatPdfDecimal(value)).toBe(written);
  });

  it.each([NaN, Infinity, -Infinity])('refuses %s', (value) => {
    expect(() => formatPdfDecimal(value)).toThrow(RangeError);
  });
});

describe('writePdf: structure', () => {
  const a = sheet('a');
  const b = sheet('b', 600, 400);
  const pages: PdfPage[] = [
    {
      width: 841.89,
      height: 595.28,
      placements: [
        { img: a, x: 0, y: 12, w: 420.945, h: 571.2825 },
        { img: b, x: 420.945, y: 10, w: 300, h: 200, rotate: true },
      ],
    },
    { width: 792, height: 612, placements: [] },
    {
      width: 595.28,
      height: 841.89,
      placements: [
        { img: a, x: 1.5, y: 2.25, w: 10, h: 20, rotate: false },
        { img: a, x: 0, y: 0, w: 1, h: 1 },
      ],
    },
  ];

  it('numbers pages, contents and images in order and points every xref entry at its object', async () => {
    const bytes = await blobBytes(writePdf(pages));
    const text = latin1.decode(bytes);
    // Catalogue, tree, then page 3 (content 4, images 5 and 6), page 7 (content 8), page 9 (content 10, images 11 and 12).
    expect(text).toContain('<< /Type /Pages /Count 3 /Kids [3 0 R 7 0 R 9 0 R] >>');
    expect(text).toContain('/Resources << /XObject << /Im0 5 0 R /Im1 6 0 R >> >> /Contents 4 0 R >>');
    expect(text).toContain('/Contents 8 0 R >>');
    expect(text).toContain('/Resources << /XObject << /Im0 11 0 R /Im1 12 0 R >> >> /Contents 10 0 R >>');
    expect(text).toContain('trailer\n<< /Size 13 /Root 1 0 R >>');
    expect(text.split('\r').length).toBe(1);

    const read = readPdf(bytes);
    expect(read.offsets.length).toBe(13);
    expect([...read.offsets.slice(1)]).toEqual([...read.offsets.slice(1)].sort((x, y) => x - y));
    expect(read.pages.map((p) => p.mediaBox)).toEqual(['841.89 595.28', '792 612', '595.28 841.89']);
  });

  it('writes upright and turned placements with two-decimal numbers', () => {
    const [first, , third] = readPdf(writePdfBytes(pages)).pages;
    expect(first.content).toBe('q 420.94 0 0 571.28 0.00 12.00 cm /Im0 Do Q\n' + 'q -300.00 0 0 -200.00 720.94 210.00 cm /Im1 Do Q');
    expect(first.draws.map((d) => [latin1.decode(d.data), d.width, d.height])).toEqual([
      ['JPEG:a', 1120, 1520],
      ['JPEG:b', 600, 400],
    ]);
    expect(third.content).toBe('q 10.00 0 0 20.00 1.50 2.25 cm /Im0 Do Q\nq 1.00 0 0 1.00 0.00 0.00 cm /Im1 Do Q');
  });

  it('embeds a picture placed twice twice', () => {
    const third = readPdf(writePdfBytes(pages)).pages[2];
    expect(third.draws.map((d) => latin1.decode(d.data))).toEqual(['JPEG:a', 'JPEG:a']);
  });

  it('writes a page without pictures with an empty dictionary and an empty stream', () => {
    const text = latin1.decode(writePdfBytes(pages));
    expect(text).toContain(
      '7 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 792 612] /Resources << /XObject <<  >> >> /Contents 8 0 R >>\nendobj\n',
    );
    expect(text).toContain('8 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n');
  });

  it.each([
    ['writePdf', () => writePdf([])],
    ['imagesToPdf', () => imagesToPdf([])],
  ])('%s of nothing fails with "No pages to export"', (_, run) => {
    expect(run).toThrow(new Error('No pages to export'));
  });
});

describe('imagesToPdf', () => {
  it('gives one A4 portrait page per picture in order, each filling the width and centred', async () => {
    const read = readPdf(await blobBytes(imagesToPdf([sheet('1'), sheet('2', 1000, 500), sheet('3', 100, 200)])));
    expect(read.pages.map((p) => p.mediaBox)).toEqual(Array(3).fill('595.28 841.89'));
    expect(read.pages.map((p) => latin1.decode(p.draws[0].data))).toEqual(['JPEG:1', 'JPEG:2', 'JPEG:3']);
    expect(read.pages.map((p) => p.content)).toEqual([
      'q 595.28 0 0 807.88 0.00 17.00 cm /Im0 Do Q',
      // 595.28 / 2 = 297.64 high, (841.89 - 297.64) / 2 up.
      'q 595.28 0 0 297.64 0.00 272.13 cm /Im0 Do Q',
      // Taller than A4: it sits on the bottom edge and runs off the top.
      'q 595.28 0 0 1190.56 0.00 0.00 cm /Im0 Do Q',
    ]);
  });
});
