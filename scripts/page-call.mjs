// In-page source of the channel's call as the page's own call layer makes
// it (web/shell/native.ts), for the desktop tests and the benches, which
// run their calls in the real app's page: a byte body larger than one part
// goes in parts, each once the one before was taken, and an answer that
// comes in parts is fetched part by part.
//
// Defines, in the page:
//   sendCall(name, body, headers) -> the Response of the command's answer
//   answerPieces(name, response)  -> async iterator of the answer's bytes
//   call(name, args, headers = {}, type = 'application/json') -> { ok, value }
//     (a plain text answer is the text itself, its byte-order mark kept;
//     anything else parsed as JSON)

/** The size of every part but the last; the same as the page's own. */
export const TRANSFER_PART_BYTES = 4 * 1024 * 1024;

export const PAGE_CALL = `
const PART_BYTES = ${TRANSFER_PART_BYTES};
const post = (name, body, headers) =>
  fetch('ipc://localhost/' + encodeURIComponent(name), { method: 'POST', headers, body });
async function sendCall(name, body, headers) {
  headers = { ...headers, 'x-quillet-accept-parts': '1' };
  if (!(body instanceof Uint8Array) || body.byteLength <= PART_BYTES) return post(name, body, headers);
  const count = Math.ceil(body.byteLength / PART_BYTES);
  const upload = crypto.randomUUID();
  for (let index = 0; ; index++) {
    const r = await post(name, body.subarray(index * PART_BYTES, (index + 1) * PART_BYTES),
      { ...headers, 'x-quillet-upload': upload, 'x-quillet-part': index + '/' + count });
    if (index === count - 1 || !r.ok) return r;
    await r.arrayBuffer();
  }
}
async function* answerPieces(name, response) {
  async function* pieces(r) {
    const reader = r.body.getReader();
    for (let piece = await reader.read(); !piece.done; piece = await reader.read()) yield piece.value;
  }
  yield* pieces(response);
  const download = response.headers.get('x-quillet-download');
  const count = Number((response.headers.get('x-quillet-part') ?? '').split('/')[1]);
  if (!download || !(count > 1)) return;
  for (let index = 1; index < count; index++) {
    const r = await post(name, undefined, { 'x-quillet-download': download, 'x-quillet-part': index + '/' + count });
    if (!r.ok) throw new Error(name + ': part ' + index + ': ' + (await r.text()));
    yield* pieces(r);
  }
}
async function call(name, args, headers = {}, type = 'application/json') {
  const r = await sendCall(name, args instanceof Uint8Array ? args : JSON.stringify(args ?? {}), { 'Content-Type': type, ...headers });
  const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
  let text = '';
  for await (const piece of answerPieces(name, r)) text += decoder.decode(piece, { stream: true });
  text += decoder.decode();
  if (r.ok && (r.headers.get('Content-Type') ?? '').startsWith('text/plain')) return { ok: true, value: text };
  return { ok: r.ok, value: text ? JSON.parse(text) : null };
}
`;
