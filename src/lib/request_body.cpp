#include "lib/request_body.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "lib/glib_ptr.h"

namespace quillet {
namespace {

constexpr gsize kChunk = 1024 * 1024;

// The chunks are kept as they come and joined on a worker at the end, so
// the main loop only ever holds one chunk's worth of work.
struct BodyReader {
  GObjectPtr<GInputStream> stream;
  std::size_t max_bytes;
  std::function<void(BodyRead)> done;
  BodySentences sentences;
  std::vector<GBytesPtr> chunks;
  std::size_t total = 0;
};

void fail(std::unique_ptr<BodyReader> reader, std::string sentence) {
  BodyRead result;
  result.error = std::move(sentence);
  reader->done(std::move(result));
}

void join_chunks(std::unique_ptr<BodyReader> reader) {
  GObjectPtr<GTask> task(
      g_task_new(
          nullptr, nullptr,
          [](GObject*, GAsyncResult* result, gpointer) {
            auto* r = static_cast<BodyReader*>(g_task_get_task_data(G_TASK(result)));
            // The task hands its bytes over: the holder is ours to free.
            std::unique_ptr<RawBody> bytes(static_cast<RawBody*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
            BodyRead read;
            read.bytes = std::move(*bytes);
            r->done(std::move(read));
          },
          nullptr),
      adopt);
  g_task_set_task_data(task.get(), reader.release(), [](gpointer data) { delete static_cast<BodyReader*>(data); });
  g_task_run_in_thread(task.get(), [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* r = static_cast<BodyReader*>(data);
    auto* bytes = new RawBody();
    bytes->reserve(r->total);
    for (const auto& chunk : r->chunks) {
      gsize size = 0;
      const auto* p = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk.get(), &size));
      bytes->insert(bytes->end(), p, p + size);
    }
    r->chunks.clear();
    g_task_return_pointer(t, bytes, [](gpointer b) { delete static_cast<RawBody*>(b); });
  });
}

void read_next(std::unique_ptr<BodyReader> reader);

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyReader> reader(static_cast<BodyReader*>(data));
  GErrorGuard error;
  GBytesPtr chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out()));
  if (!chunk) {
    std::string sentence = reader->sentences.broken + error.message();
    return fail(std::move(reader), std::move(sentence));
  }
  const gsize size = g_bytes_get_size(chunk.get());
  if (size == 0) return join_chunks(std::move(reader));
  if (reader->total + size > reader->max_bytes) {
    std::string sentence = reader->sentences.too_large;
    return fail(std::move(reader), std::move(sentence));
  }
  reader->total += size;
  reader->chunks.push_back(std::move(chunk));
  read_next(std::move(reader));
}

void read_next(std::unique_ptr<BodyReader> reader) {
  GInputStream* stream = reader->stream.get();
  // One byte past the limit is enough to know the body is too large.
  const gsize want = std::min<std::size_t>(kChunk, reader->max_bytes - reader->total + 1);
  g_input_stream_read_bytes_async(stream, want, G_PRIORITY_DEFAULT, nullptr, on_chunk, reader.release());
}

// A read on a worker: the bytes go straight into the body's own buffer.
struct WorkerRead {
  GObjectPtr<GInputStream> stream;
  std::size_t max_bytes;
  std::size_t expected_size;
  std::function<void(BodyRead)> done;
  BodySentences sentences;
  BodyRead result;
};

// Reads the next piece into the end of `bytes`: the count, 0 at the end of
// the stream, -1 on an error (then in `error`). The buffer grows by
// doubling, except once it holds the expected size: then a small read
// finds the end without growing it.
gssize read_more(GInputStream* stream, RawBody& bytes, std::size_t room, std::size_t expected, GError** error) {
  const std::size_t at = bytes.size();
  if (bytes.capacity() == at && (at == 0 || at != expected)) {
    bytes.reserve(std::min(std::max(2 * at, at + kChunk), at + room));
  }
  if (bytes.capacity() > at) {
    const std::size_t want = std::min({kChunk, room, bytes.capacity() - at});
    bytes.resize(at + want);
    const gssize n = g_input_stream_read(stream, bytes.data() + at, want, nullptr, error);
    bytes.resize(at + static_cast<std::size_t>(std::max<gssize>(n, 0)));
    return n;
  }
  std::vector<std::uint8_t> spare(std::min<std::size_t>(64 * 1024, room));
  const gssize n = g_input_stream_read(stream, spare.data(), spare.size(), nullptr, error);
  if (n > 0) bytes.insert(bytes.end(), spare.begin(), spare.begin() + n);
  return n;
}

void read_whole_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<WorkerRead*>(data);
  RawBody& bytes = job->result.bytes;
  const std::size_t expected = std::min(job->expected_size, job->max_bytes);
  try {
    bytes.reserve(expected);
    for (;;) {
      // One byte past the limit is enough to know the body is too large.
      const std::size_t room = job->max_bytes - bytes.size() + 1;
      GErrorGuard error;
      const gssize n = read_more(job->stream.get(), bytes, room, expected, error.out());
      if (n == 0) break;
      if (n < 0 || bytes.size() > job->max_bytes) {
        job->result.error = n < 0 ? job->sentences.broken + error.message() : job->sentences.too_large;
        break;
      }
    }
  } catch (const std::exception& e) {
    // No memory for the body: a failed call, not a thread that ends the app.
    job->result.error = job->sentences.broken + e.what();
  }
  if (job->result.error) RawBody().swap(bytes);
  g_task_return_boolean(task, TRUE);
}

void on_worker_read(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<WorkerRead*>(g_task_get_task_data(G_TASK(result)));
  // The stream goes here, on the thread that made it, and not wherever the
  // task is freed: the web view's body stream may not be let go elsewhere.
  job->stream = GObjectPtr<GInputStream>();
  auto done = std::move(job->done);
  done(std::move(job->result));
}

}  // namespace

void read_body_on_worker(GInputStream* stream, std::size_t max_bytes, std::function<void(BodyRead)> done,
                         std::size_t expected_size, BodySentences sentences) {
  if (!stream) return done(BodyRead{});
  auto* job = new WorkerRead{
      GObjectPtr<GInputStream>(stream, ref), max_bytes, expected_size, std::move(done), std::move(sentences), {}};
  GObjectPtr<GTask> task(g_task_new(nullptr, nullptr, on_worker_read, nullptr), adopt);
  g_task_set_task_data(task.get(), job, [](gpointer data) { delete static_cast<WorkerRead*>(data); });
  g_task_run_in_thread(task.get(), read_whole_on_worker);
}

void read_body_async(GInputStream* stream, std::size_t max_bytes, std::function<void(BodyRead)> done,
                     BodySentences sentences) {
  if (!stream) return done(BodyRead{});
  auto reader = std::make_unique<BodyReader>(
      BodyReader{GObjectPtr<GInputStream>(stream, ref), max_bytes, std::move(done), std::move(sentences), {}, 0});
  read_next(std::move(reader));
}

}  // namespace quillet
