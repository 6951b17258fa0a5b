// The bytes of a call's answer as a stream for the web view to read.
//
// WebKitGTK 2.50 reads a custom-scheme answer in turns of 8 KiB and sends
// each turn to the web process as one message. A message larger than 4 KiB
// does not travel inline: it goes through a shared memory region made and
// unmapped for it on both sides, and with 25,000 such messages for 200 MB
// the unmapping (a TLB flush on every core each time) took more processor
// time than everything else, on a thread of each process. So each read of
// this stream gives at most kAnswerReadBytes, small enough for the message
// that carries it to travel inline.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <memory>
#include <string>

namespace quillet {

/// The most one read gives: 4 KiB less room for the message's own fields.
inline constexpr std::size_t kAnswerReadBytes = 4000;

/// A new stream over `bytes`, which it keeps alive and never copies whole.
GInputStream* answer_stream_new(std::shared_ptr<const std::string> bytes);

}  // namespace quillet
