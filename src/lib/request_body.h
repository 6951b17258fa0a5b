// Reading a page call's body without holding the main loop. The whole body
// or an error: a body that breaks off halfway is never handed on as if it
// were complete.
//
// Two ways: a stream tied to a main context (a network response) is read
// with GIO's async reads, chunk by chunk on that context; a stream that
// only copies or blocks (the web view's request body, held in memory or a
// file) is read whole on a worker thread, as GIO itself reads a stream
// that cannot poll.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "lib/command_request.h"

namespace quillet {

/// The body's bytes, or the sentence that says why they could not be read.
struct BodyRead {
  RawBody bytes;
  std::optional<std::string> error;
};

inline constexpr const char* kBodyTooLargeText = "The request is too large.";

/// The sentences of a failed read: more than the limit, and the start of
/// the one for a stream that broke off (the stream's own message follows).
struct BodySentences {
  std::string too_large = kBodyTooLargeText;
  std::string broken = "The request could not be read: ";
};

/// Reads `stream` to its end with GIO's async reads; `done` runs once, on
/// the calling thread's default main context. More than `max_bytes` is an
/// error, found without reading more than one byte past the limit. A null
/// stream is an empty body. The chunks are joined on a worker, so a large
/// body costs the main loop no big copies.
void read_body_async(GInputStream* stream, std::size_t max_bytes, std::function<void(BodyRead)> done,
                     BodySentences sentences = {});

/// Reads `stream` to its end on a worker thread; `done` runs once, on the
/// calling thread's default main context, which is also where the stream
/// is let go. Limit and sentences as for read_body_async. The main loop
/// does none of the reading or copying, however large the body.
void read_body_on_worker(GInputStream* stream, std::size_t max_bytes, std::function<void(BodyRead)> done,
                         BodySentences sentences = {});

}  // namespace quillet
