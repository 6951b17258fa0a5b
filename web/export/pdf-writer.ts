/*
 * The application's own PDF writer.
 *
 * Every exported page is a picture: print sheets are rasterised to JPEG
 * elsewhere and wrapped here in a minimal, uncompressed PDF 1.4 file. The
 * JPEG bytes go in unchanged under the DCT filter, so nothing is decoded.
 *
 * The output is byte-exact and reproducible: object numbers are given
 * before anything is written, every object's offset comes from a running
 * byte count of the chunks (never from scanning the output), and drawing
 * numbers are written with exactly two decimals rounded from the exact
 * value of the double, ties away from zero (see `formatPdfDecimal`).
 */

/** A length in PDF user space: 1/72 inch, origin bottom-left, y upwards. */
export type Points = number;
/** A length in picture pixels (whole numbers). */
export type Pixels = number;

/** One rasterised print sheet: colour JPEG bytes and their pixel size. */
export interface RenderedSheet {
  jpeg: Uint8Array;
  width: Pixels;
  height: Pixels;
}

/** One picture stretched into the box (x, y, w, h); `rotate` turns it 180°. */
export interface PdfPlacement {
  img: RenderedSheet;
  x: Points;
  y: Points;
  w: Points;
  h: Points;
  rotate?: boolean;
}

/** One page of the file: its media box and the pictures in drawing order. */
export interface PdfPage {
  width: Points;
  height: Points;
  placements: readonly PdfPlacement[];
}

/** Width of A4 portrait, in points. */
export const A4_WIDTH_PT: Points = 595.28;
/** Height of A4 portrait, in points. */
export const A4_HEIGHT_PT: Points = 841.89;

export const PDF_MEDIA_TYPE = 'application/pdf';
export const NO_PAGES_TO_EXPORT = 'No pages to export';

const LF = '\n';
// A comment line of four bytes above 127 marks the file as holding 8-bit data.
const HEADER_BINARY_MARK = new Uint8Array([37, 226, 227, 207, 211, 10]);

/**
 * Writes a drawing number with exactly two decimals: the exact binary value
 * of the double is rounded to the nearest hundredth, an exact tie away from
 * zero. So 841.89 / 2 (a double just below 420.945) gives "420.94" and
 * 12.125 (exact in binary) gives "12.13". A value that rounds to zero is
 * written "0.00", without a sign.
 */
export function formatPdfDecimal(value: number): string {
  if (!Number.isFinite(value)) throw new RangeError(`Cannot write ${value} into a PDF`);
  const { negative, mantissa, exponent } = decomposeDouble(value);
  // |value| * 100 = mantissa * 100 * 2^exponent, done in integers.
  const scaled = mantissa * 100n;
  let hundredths: bigint;
  if (exponent >= 0) {
    hundredths = scaled << BigInt(exponent);
  } else {
    const divisor = 1n << BigInt(-exponent);
    hundredths = scaled / divisor;
    if ((scaled % divisor) * 2n >= divisor) hundredths += 1n;
  }
  const digits = hundredths.toString().padStart(3, '0');
  const sign = negative && hundredths !== 0n ? '-' : '';
  return `${sign}${digits.slice(0, -2)}.${digits.slice(-2)}`;
}

/** The double as sign, integer mantissa and power of two, exactly. */
function decomposeDouble(value: number): { negative: boolean; mantissa: bigint; exponent: number } {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, value);
  const high = view.getUint32(0);
  const low = view.getUint32(4);
  const negative = high >>> 31 === 1;
  const biased = (high >>> 20) & 0x7ff;
  const fraction = (BigInt(high & 0xfffff) << 32n) | BigInt(low);
  if (biased === 0) return { negative, mantissa: fraction, exponent: -1074 };
  return { negative, mantissa: fraction | (1n << 52n), exponent: biased - 1075 };
}

/** Writes a media-box size in its shortest decimal form (792, 595.28). */
function formatPageSize(value: number): string {
  if (!Number.isFinite(value)) throw new RangeError(`Cannot write ${value} into a PDF`);
  return String(value);
}

/** Writes a count or pixel size as a plain whole number. */
function formatInteger(value: number): string {
  if (!Number.isSafeInteger(value) || value < 0) throw new RangeError(`Cannot write ${value} into a PDF`);
  return String(value);
}

/** The content line that draws one placement as /Im{index}. */
function placementLine(placement: PdfPlacement, index: number): string {
  const { x, y, w, h } = placement;
  const d = formatPdfDecimal;
  const name = `/Im${index}`;
  if (placement.rotate) {
    // The same box, drawn turned by 180 degrees about its centre.
    return `q ${d(-w)} 0 0 ${d(-h)} ${d(x + w)} ${d(y + h)} cm ${name} Do Q`;
  }
  return `q ${d(w)} 0 0 ${d(h)} ${d(x)} ${d(y)} cm ${name} Do Q`;
}

/** Collects chunks and counts their bytes as they are added. */
class ChunkWriter {
  private readonly chunks: Uint8Array[] = [];
  private readonly encoder = new TextEncoder();
  length = 0;

  text(text: string): void {
    this.bytes(this.encoder.encode(text));
  }

  bytes(bytes: Uint8Array): void {
    this.chunks.push(bytes);
    this.length += bytes.length;
  }

  /** The chunks joined into one buffer of the counted size. */
  join(): Uint8Array<ArrayBuffer> {
    const out = new Uint8Array(this.length);
    let at = 0;
    for (const chunk of this.chunks) {
      out.set(chunk, at);
      at += chunk.length;
    }
    return out;
  }
}

/**
 * Builds the complete PDF 1.4 file for the pages, in page order, as bytes.
 * Throws "No pages to export" for an empty list.
 */
export function writePdfBytes(pages: readonly PdfPage[]): Uint8Array<ArrayBuffer> {
  if (pages.length === 0) throw new Error(NO_PAGES_TO_EXPORT);

  // Numbers first: 1 catalogue, 2 page tree, then per page its object, its
  // content stream and one image per placement.
  const pageNumbers: number[] = [];
  let next = 3;
  for (const page of pages) {
    pageNumbers.push(next);
    next += 2 + page.placements.length;
  }
  const size = next;

  const out = new ChunkWriter();
  const offsets: number[] = [];
  const beginObject = (num: number) => {
    offsets[num] = out.length;
    out.text(`${num} 0 obj${LF}`);
  };
  const endObject = () => out.text(`${LF}endobj${LF}`);
  const textObject = (num: number, body: string) => {
    beginObject(num);
    out.text(body);
    endObject();
  };

  out.text(`%PDF-1.4${LF}`);
  out.bytes(HEADER_BINARY_MARK);

  textObject(1, '<< /Type /Catalog /Pages 2 0 R >>');
  const kids = pageNumbers.map((num) => `${num} 0 R`).join(' ');
  textObject(2, `<< /Type /Pages /Count ${pages.length} /Kids [${kids}] >>`);

  pages.forEach((page, pageIndex) => {
    const pageNum = pageNumbers[pageIndex];
    const contentNum = pageNum + 1;
    const images = page.placements.map((_, k) => `/Im${k} ${contentNum + 1 + k} 0 R`).join(' ');
    textObject(
      pageNum,
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${formatPageSize(page.width)} ${formatPageSize(page.height)}]` +
        ` /Resources << /XObject << ${images} >> >> /Contents ${contentNum} 0 R >>`,
    );

    // Content text is ASCII, so its length in characters is its length in bytes.
    const content = page.placements.map(placementLine).join(LF);
    textObject(contentNum, `<< /Length ${content.length} >>${LF}stream${LF}${content}${LF}endstream`);

    page.placements.forEach((placement, k) => {
      const { jpeg, width, height } = placement.img;
      beginObject(contentNum + 1 + k);
      out.text(
        `<< /Type /XObject /Subtype /Image /Width ${formatInteger(width)} /Height ${formatInteger(height)}` +
          ` /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length ${jpeg.length} >>${LF}stream${LF}`,
      );
      out.bytes(jpeg);
      out.text(`${LF}endstream`);
      endObject();
    });
  });

  const xref = out.length;
  const entries = ['0000000000 65535 f \n'];
  for (let num = 1; num < size; num++) {
    entries.push(`${String(offsets[num]).padStart(10, '0')} 00000 n \n`);
  }
  out.text(`xref${LF}0 ${size}${LF}${entries.join('')}`);
  out.text(`trailer${LF}<< /Size ${size} /Root 1 0 R >>${LF}startxref${LF}${xref}${LF}%%EOF${LF}`);
  return out.join();
}

/**
 * Builds the PDF file for the pages as an "application/pdf" blob.
 * Throws "No pages to export" for an empty list.
 */
export function writePdf(pages: readonly PdfPage[]): Blob {
  return new Blob([writePdfBytes(pages)], { type: PDF_MEDIA_TYPE });
}

/**
 * The plain layout: one A4 portrait page per picture, filling the page
 * width and centred vertically (a picture taller than A4 sits on the bottom
 * edge and runs off the top). Throws "No pages to export" for no pictures.
 */
export function imagesToPdf(sheets: readonly RenderedSheet[]): Blob {
  return writePdf(sheets.map(plainPage));
}

/** The A4 portrait page of the plain layout for one picture. */
function plainPage(img: RenderedSheet): PdfPage {
  const w = A4_WIDTH_PT;
  const h = (A4_WIDTH_PT * img.height) / img.width;
  const y = Math.max(0, (A4_HEIGHT_PT - h) / 2);
  return { width: A4_WIDTH_PT, height: A4_HEIGHT_PT, placements: [{ img, x: 0, y, w, h }] };
}
