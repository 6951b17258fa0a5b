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
