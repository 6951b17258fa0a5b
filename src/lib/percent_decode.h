#pragma once

#include <string>
#include <string_view>

namespace quillet {

/// Decodes percent-encoding: "%" and exactly two hex digits (either case)
/// become that byte; every other byte, a lone "%" included, is copied. The
/// result is read as UTF-8 with invalid sequences replaced by U+FFFD. Never
/// fails.
std::string urlencoding_decode(std::string_view text);

/// Replaces invalid UTF-8 sequences with U+FFFD (one per maximal invalid
/// subpart, as the Unicode standard recommends).
std::string utf8_lossy(std::string_view bytes);

}  // namespace quillet
