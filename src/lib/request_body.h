// Reading a page call's body without holding the main loop. The whole body
// or an error: a body that breaks off halfway is never handed on as if it
// were complete.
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

}  // namespace quillet
