/*
 * A strict reader for the files our PDF writer produces, used by tests only.
 *
 * It goes the way a PDF reader does: from "startxref" to the cross-reference
 * table, from each entry to its object, from the page tree to the pages, and
 * from each page's content stream to the image objects it draws. Any offset
 * that does not land on "{N} 0 obj" or any stream whose /Length does not end
 * at "endstream" throws, so a test that reads a file also checks its frame.
 */

export interface ReadDraw {
  /** The image's resource name on its page, e.g. "Im0". */
  name: string;
  /** The numbers of the "cm" operator as written: a, d, e, f. */
  a: string;
  d: string;
  e: string;
  f: string;
  /** The image object's stream bytes and declared pixel size. */
  data: Uint8Array;
  width: number;
  height: number;
}

export interface ReadPage {
  mediaBox: string;
  content: string;
  draws: ReadDraw[];
}

export interface ReadPdf {
  pages: ReadPage[];
  xrefOffset: number;
  offsets: number[];
}

const latin1 = new TextDecoder('latin1');

function fail(message: string): never {
  throw new Error(`Unreadable PDF: ${message}`);
}

/** Reads and checks a file written by `writePdf`. */
export function readPdf(bytes: Uint8Array): ReadPdf {
  const text = latin1.decode(bytes);
  const tail = /startxref\n(\d+)\n%%EOF\n$/.exec(text) ?? fail('no startxref at the end');
  const xrefOffset = Number(tail[1]);
  if (!text.startsWith('xref\n', xrefOffset)) fail('startxref does not point at xref');

  const head = /^xref\n0 (\d+)\n/.exec(text.slice(xrefOffset)) ?? fail('bad xref head');
  const size = Number(head[1]);
  const entriesAt = xrefOffset + head[0].length;
  const offsets: number[] = [];
  for (let num = 0; num < size; num++) {
    const entry = text.slice(entriesAt + 20 * num, entriesAt + 20 * num + 20);
    const expected = num === 0 ? /^0000000000 65535 f \n$/ : /^(\d{10}) 00000 n \n$/;
    const m = expected.exec(entry) ?? fail(`bad xref entry ${num}: ${JSON.stringify(entry)}`);
    if (num > 0) {
      offsets[num] = Number(m[1]);
      if (!text.startsWith(`${num} 0 obj\n`, offsets[num])) fail(`object ${num} is not at its offset`);
    }
  }
  const trailerAt = entriesAt + 20 * size;
  if (!text.startsWith(`trailer\n<< /Size ${size} /Root 1 0 R >>\nstartxref\n`, trailerAt)) fail('bad trailer');

  const objectBody = (num: number): { dict: string; stream?: Uint8Array } => {
    const start = offsets[num] ?? fail(`object ${num} missing`);
    const bodyAt = start + `${num} 0 obj\n`.length;
    // Every dictionary the writer makes sits on one line.
    const lineEnd = text.indexOf('\n', bodyAt);
    const dict = text.slice(bodyAt, lineEnd);
    if (!text.startsWith('stream\n', lineEnd + 1)) {
      if (!text.startsWith('\nendobj\n', lineEnd)) fail(`object ${num} has no endobj`);
      return { dict };
    }
    const length = Number((/\/Length (\d+)/.exec(dict) ?? fail(`stream ${num} has no length`))[1]);
    const dataAt = lineEnd + '\nstream\n'.length;
    if (!text.startsWith('\nendstream\nendobj\n', dataAt + length)) fail(`stream ${num} length is wrong`);
    return { dict, stream: bytes.subarray(dataAt, dataAt + length) };
  };

  if (objectBody(1).dict !== '<< /Type /Catalog /Pages 2 0 R >>') fail('bad catalogue');
  const tree = /^<< \/Type \/Pages \/Count (\d+) \/Kids \[([^\]]*)\] >>$/.exec(objectBody(2).dict) ?? fail('bad page tree');
  const kids = [...tree[2].matchAll(/(\d+) 0 R/g)].map((m) => Number(m[1]));
  if (kids.length !== Number(tree[1])) fail('page count differs from kids');

  const pages = kids.map((num): ReadPage => {
    const dict = objectBody(num).dict;
    const m =
      /^<< \/Type \/Page \/Parent 2 0 R \/MediaBox \[0 0 (\S+ \S+)\] \/Resources << \/XObject << (.*) >> >> \/Contents (\d+) 0 R >>$/.exec(
        dict,
      ) ?? fail(`bad page object ${num}`);
    const resources = new Map([...m[2].matchAll(/\/(Im\d+) (\d+) 0 R/g)].map((r) => [r[1], Number(r[2])]));
    const content = latin1.decode(objectBody(Number(m[3])).stream ?? fail('content is no stream'));
    const draws =
      content === ''
        ? []
        : content.split('\n').map((line): ReadDraw => {
            const d = /^q (\S+) 0 0 (\S+) (\S+) (\S+) cm \/(Im\d+) Do Q$/.exec(line) ?? fail(`bad content line ${line}`);
            const image = objectBody(resources.get(d[5]) ?? fail(`unknown image ${d[5]}`));
            const info =
              /^<< \/Type \/XObject \/Subtype \/Image \/Width (\d+) \/Height (\d+) \/ColorSpace \/DeviceRGB \/BitsPerComponent 8 \/Filter \/DCTDecode \/Length \d+ >>$/.exec(
                image.dict,
              ) ?? fail('bad image object');
            return {
              name: d[5],
              a: d[1],
              d: d[2],
              e: d[3],
              f: d[4],
              data: image.stream ?? fail('image is no stream'),
              width: Number(info[1]),
              height: Number(info[2]),
            };
          });
    return { mediaBox: m[1], content, draws };
  });
  return { pages, xrefOffset, offsets };
}

/** The bytes of a blob, for reading written files in tests. */
export async function blobBytes(blob: Blob): Promise<Uint8Array> {
  return new Uint8Array(await blob.arrayBuffer());
}
