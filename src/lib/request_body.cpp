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

// A read on a worker. The pieces are kept as they come (uninitialised
// memory, filled by the read) and joined once at the end: the size is not
// known ahead (the web view declares no Content-Length), and a buffer grown
// by doubling would copy as much and clear every byte first.
struct WorkerRead {
  GObjectPtr<GInputStream> stream;
  std::size_t max_bytes;
  std::function<void(BodyRead)> done;
  BodySentences sentences;
  BodyRead result;
};

struct Piece {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size;
};

void read_whole_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<WorkerRead*>(data);
  try {
    std::vector<Piece> pieces;
    std::size_t total = 0;
    for (;;) {
      // One byte past the limit is enough to know the body is too large.
      const std::size_t want = std::min<std::size_t>(kChunk, job->max_bytes - total + 1);
      Piece piece{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[want]), 0};
      GErrorGuard error;
      const gssize n = g_input_stream_read(job->stream.get(), piece.data.get(), want, nullptr, error.out());
      if (n < 0) {
        job->result.error = job->sentences.broken + error.message();
        break;
      }
      if (n == 0) break;
      total += static_cast<std::size_t>(n);
      if (total > job->max_bytes) {
        job->result.error = job->sentences.too_large;
        break;
      }
      piece.size = static_cast<std::size_t>(n);
      pieces.push_back(std::move(piece));
    }
    if (!job->result.error) {
      RawBody& bytes = job->result.bytes;
      bytes.reserve(total);
      for (const auto& piece : pieces) bytes.insert(bytes.end(), piece.data.get(), piece.data.get() + piece.size);
    }
  } catch (const std::exception& e) {
    // No memory for the body: a failed call, not a thread that ends the app.
    job->result.error = job->sentences.broken + e.what();
    RawBody().swap(job->result.bytes);
  }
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
                         BodySentences sentences) {
  if (!stream) return done(BodyRead{});
  auto* job =
      new WorkerRead{GObjectPtr<GInputStream>(stream, ref), max_bytes, std::move(done), std::move(sentences), {}};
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
