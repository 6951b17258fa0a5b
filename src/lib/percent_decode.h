#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet {

/// Decodes percent-encoding: "%" and exactly two hex digits (either case)
/// become that byte; every other byte, a lone "%" included, is copied. The
/// result is read as UTF-8 with invalid sequences replaced by U+FFFD. Never
/// fails.
std::string urlencoding_decode(std::string_view text);

/// One step of reading UTF-8: the sequence that starts a non-empty run of
/// bytes. A well-formed character (no overlong form, no surrogate, nothing
/// above U+10FFFF) is `valid` with its length in bytes; otherwise `length`
/// covers the maximal invalid subpart, at least one byte.
struct Utf8Sequence {
  std::size_t length;
  bool valid;
};
Utf8Sequence utf8_sequence_at(std::string_view bytes);

/// Replaces invalid UTF-8 sequences with U+FFFD (one per maximal invalid
/// subpart, as the Unicode standard recommends).
std::string utf8_lossy(std::string_view bytes);

}  // namespace quillet
