// The bytes of a call's answer as a stream for the web view to read.
//
// WebKitGTK 2.50 reads a custom-scheme answer in turns of 8 KiB and sends
// each turn to the web process as one message. Messages that size do not
// travel inline: profiles of a 200 MB answer show an IPC thread of each
// process mapping, copying and unmapping memory for every one of the
// 25,000 messages, the unmapping (a TLB flush on every core) taking more
// processor time than the rest of the transfer. With reads of at most
// kAnswerReadBytes, small enough for the message that carries one to stay
// under 4 KiB, that work is gone.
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
