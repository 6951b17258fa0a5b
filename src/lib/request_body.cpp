#include "lib/request_body.h"

#include <memory>

#include "lib/glib_ptr.h"

namespace quillet {
namespace {

constexpr gsize kChunk = 1024 * 1024;

struct BodyReader {
  GObjectPtr<GInputStream> stream;
  std::size_t max_bytes;
  std::function<void(BodyRead)> done;
  BodyRead result;
};

void read_next(std::unique_ptr<BodyReader> reader);

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyReader> reader(static_cast<BodyReader*>(data));
  GErrorGuard error;
  GBytesPtr chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out()));
  if (!chunk) {
    reader->result.bytes.clear();
    reader->result.error = std::string("The request could not be read: ") + error.message();
    return reader->done(std::move(reader->result));
  }
  gsize size = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk.get(), &size));
  if (size == 0) return reader->done(std::move(reader->result));
  if (reader->result.bytes.size() + size > reader->max_bytes) {
    reader->result.bytes.clear();
    reader->result.error = kBodyTooLargeText;
    return reader->done(std::move(reader->result));
  }
  reader->result.bytes.insert(reader->result.bytes.end(), bytes, bytes + size);
  read_next(std::move(reader));
}

void read_next(std::unique_ptr<BodyReader> reader) {
  GInputStream* stream = reader->stream.get();
  g_input_stream_read_bytes_async(stream, kChunk, G_PRIORITY_DEFAULT, nullptr, on_chunk, reader.release());
}

}  // namespace

void read_body_async(GInputStream* stream, std::size_t max_bytes, std::function<void(BodyRead)> done,
                     std::size_t size_hint) {
  if (!stream) return done(BodyRead{});
  auto reader =
      std::make_unique<BodyReader>(BodyReader{GObjectPtr<GInputStream>(stream, ref), max_bytes, std::move(done), {}});
  if (size_hint <= max_bytes) reader->result.bytes.reserve(size_hint);
  read_next(std::move(reader));
}

}  // namespace quillet
