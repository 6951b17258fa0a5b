import { afterEach, describe, expect, it, vi } from 'vitest';
import { callNativeCommand, TRANSFER_PART_BYTES } from './native';

afterEach(() => vi.unstubAllGlobals());

describe('callNativeCommand with bytes', () => {
  it('sends the bytes themselves as the body, never a Blob, with encoded headers', async () => {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => new Response('null', { status: 200 }));
    vi.stubGlobal('fetch', fetch);
    await callNativeCommand('write_file_at', new Uint8Array([1, 2, 255]), { 'x-path': '/home/me/Köln (1).diary' });
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe('ipc://localhost/write_file_at');
    expect(init.body).toBeInstanceOf(Uint8Array);
    expect([...(init.body as Uint8Array)]).toEqual([1, 2, 255]);
    expect(init.headers).toEqual({
      'x-path': '%2Fhome%2Fme%2FK%C3%B6ln%20(1).diary',
      'Content-Type': 'application/octet-stream',
      'x-quillet-accept-parts': '1',
    });
  });

  it('rejects with the bare sentence of a refused write', async () => {
    vi.stubGlobal('fetch', async () => new Response(JSON.stringify('Only .diary and .pdf files can be written.'), { status: 400 }));
    await expect(callNativeCommand('write_file_at', new ArrayBuffer(1), {})).rejects.toBe('Only .diary and .pdf files can be written.');
  });
});

describe('callNativeCommand answers', () => {
  // A file's text comes as plain text, and a ".diary" file is itself JSON:
  // only the content type tells the two apart.
  it.each([
    ['a plain text that is JSON', '{"format":"quillet-backup"}', 'text/plain; charset=utf-8', '{"format":"quillet-backup"}'],
    ['a plain text that is a JSON string', '"quoted"', 'Text/Plain', '"quoted"'],
    ['a plain text with its byte-order mark', '\uFEFF{"a":1}', 'text/plain; charset=utf-8', '\uFEFF{"a":1}'],
    ['an empty plain text', '', 'text/plain; charset=utf-8', ''],
    ['a JSON value', '[["a.diary",1]]', 'application/json', [['a.diary', 1]]],
    ['a JSON string', '"/home/me/x.desktop"', 'application/json', '/home/me/x.desktop'],
    ['an empty JSON answer', '', 'application/json', null],
  ])('resolves %s', async (_label, body, type, expected) => {
    vi.stubGlobal('fetch', async () => new Response(body, { status: 200, headers: { 'Content-Type': type } }));
    await expect(callNativeCommand('read_diary', { dir: '/d', name: 'a.diary' })).resolves.toEqual(expected);
  });

  it('keeps a character whose bytes arrive in two pieces', async () => {
    const bytes = new TextEncoder().encode('{"t":"Tagebücher 日記"}');
    const cut = bytes.indexOf(0xe6) + 1; // inside the first byte sequence of 日
    const body = new ReadableStream<Uint8Array>({
      start(c) {
        c.enqueue(bytes.slice(0, cut));
        c.enqueue(bytes.slice(cut, cut + 1));
        c.enqueue(bytes.slice(cut + 1));
        c.close();
      },
    });
    vi.stubGlobal('fetch', async () => new Response(body, { status: 200, headers: { 'Content-Type': 'text/plain; charset=utf-8' } }));
    await expect(callNativeCommand('read_diary', { dir: '/d', name: 'a.diary' })).resolves.toBe('{"t":"Tagebücher 日記"}');
  });

  it('rejects with the bare sentence whatever the type says', async () => {
    vi.stubGlobal(
      'fetch',
      async () => new Response(JSON.stringify('Invalid file name'), { status: 400, headers: { 'Content-Type': 'text/plain' } }),
    );
    await expect(callNativeCommand('read_diary', { dir: '/d', name: 'a/b.diary' })).rejects.toBe('Invalid file name');
  });
});

describe('callNativeCommand in parts', () => {
  const PART = TRANSFER_PART_BYTES;

  it('sends a large body in parts, each after the one before was taken, and answers the last', async () => {
    const bytes = new Uint8Array(2 * PART + 5).map((_, i) => i % 251);
    const seen: { part: string; upload: string; path: string; size: number; pending: number }[] = [];
    let pending = 0;
    vi.stubGlobal('fetch', async (_url: string, init: RequestInit) => {
      const h = init.headers as Record<string, string>;
      seen.push({
        part: h['x-quillet-part'],
        upload: h['x-quillet-upload'],
        path: h['x-path'],
        size: (init.body as Uint8Array).byteLength,
        pending,
      });
      pending += 1;
      await Promise.resolve();
      pending -= 1;
      const last = h['x-quillet-part'] === '2/3';
      return new Response(last ? '"written"' : 'null', { status: 200, headers: { 'Content-Type': 'application/json' } });
    });
    await expect(callNativeCommand('write_file_at', bytes, { 'x-path': '/d/a.diary' })).resolves.toBe('written');
    expect(seen.map((s) => [s.part, s.size, s.pending, s.path])).toEqual([
      ['0/3', PART, 0, '%2Fd%2Fa.diary'],
      ['1/3', PART, 0, '%2Fd%2Fa.diary'],
      ['2/3', 5, 0, '%2Fd%2Fa.diary'],
    ]);
    expect(new Set(seen.map((s) => s.upload)).size).toBe(1);
    expect(seen[0].upload).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('stops at a part that was not taken and rejects with its sentence', async () => {
    const parts: string[] = [];
    vi.stubGlobal('fetch', async (_url: string, init: RequestInit) => {
      const part = (init.headers as Record<string, string>)['x-quillet-part'];
      parts.push(part);
      return part === '1/4'
        ? new Response(JSON.stringify('The request is too large.'), { status: 400 })
        : new Response('null', { status: 200 });
    });
    await expect(callNativeCommand('write_file_at', new Uint8Array(3 * PART + 1), {})).rejects.toBe('The request is too large.');
    expect(parts).toEqual(['0/4', '1/4']);
  });

  it('reads an answer that comes in parts whole, a character cut between two parts included', async () => {
    const text = 'a'.repeat(PART - 1) + '日' + 'b'.repeat(PART) + 'end';
    const bytes = new TextEncoder().encode(text);
    const asked: (string | undefined)[][] = [];
    const plain = { 'Content-Type': 'text/plain; charset=utf-8' };
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      const h = init.headers as Record<string, string>;
      asked.push([url, h['x-quillet-download'], h['x-quillet-part']]);
      const index = h['x-quillet-download'] ? Number(h['x-quillet-part'].split('/')[0]) : 0;
      const headers = index === 0 ? { ...plain, 'x-quillet-download': 'd7', 'x-quillet-part': '0/3' } : plain;
      return new Response(bytes.slice(index * PART, (index + 1) * PART), { status: 200, headers });
    });
    await expect(callNativeCommand('read_diary', { dir: '/d', name: 'a.diary' })).resolves.toBe(text);
    expect(asked).toEqual([
      ['ipc://localhost/read_diary', undefined, undefined],
      ['ipc://localhost/read_diary', 'd7', '1/3'],
      ['ipc://localhost/read_diary', 'd7', '2/3'],
    ]);
  });

  it('rejects when a later part of the answer is refused', async () => {
    vi.stubGlobal('fetch', async (_url: string, init: RequestInit) =>
      (init.headers as Record<string, string>)['x-quillet-download']
        ? new Response(JSON.stringify('The request could not be read: its parts did not arrive in order.'), { status: 400 })
        : new Response('x', {
            status: 200,
            headers: { 'Content-Type': 'text/plain', 'x-quillet-download': 'd1', 'x-quillet-part': '0/2' },
          }),
    );
    await expect(callNativeCommand('read_diary', { dir: '/d', name: 'a.diary' })).rejects.toBe(
      'The request could not be read: its parts did not arrive in order.',
    );
  });
});
