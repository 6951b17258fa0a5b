/*
 * Turns percent-encoded text into valid UTF-8 in two passes: escapes become raw bytes, then those
 * bytes are walked one UTF-8 sequence at a time and bad ones replaced. A sequence has a length of
 * at least one even when invalid, so a loop that removes it always advances.
 */
#include "lib/percent_decode.h"

#include <cassert>

namespace quillet {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

Utf8Sequence utf8_sequence_at(std::string_view s) {
  assert(!s.empty());
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {1, true};
  std::size_t need = 0;
  // The narrowed limits apply to the second byte only: E0 and F0 raise the low end against
  // overlong forms, ED and F4 lower the high end against surrogates and values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t j = 1;
  for (; j <= need; ++j) {
    if (j >= s.size()) break;
    const auto b = static_cast<unsigned char>(s[j]);
    const unsigned char l = (j == 1) ? lo : 0x80;
    const unsigned char h = (j == 1) ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  // E2 82 41 stops at j = 2: two bytes are reported invalid and 41 is read afresh.
  return j == need + 1 ? Utf8Sequence{need + 1, true} : Utf8Sequence{j, false};
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const Utf8Sequence seq = utf8_sequence_at(s);
    if (seq.valid) {
      out.append(s.substr(0, seq.length));
    } else {
      out += kReplacement;
    }
    s.remove_prefix(seq.length);
  }
  return out;
}

std::string urlencoding_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int h = hex_value(text[i + 1]);
      const int l = hex_value(text[i + 2]);
      if (h >= 0 && l >= 0) {
        bytes.push_back(static_cast<char>(h * 16 + l));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  // Checked only once all bytes are gathered, because a character such as %C3%A9 spans several
  // escapes.
  return utf8_lossy(bytes);
}

}  // namespace quillet
