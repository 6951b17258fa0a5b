import { afterEach, describe, expect, it, vi } from 'vitest';
import { callNativeCommand } from './native';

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
