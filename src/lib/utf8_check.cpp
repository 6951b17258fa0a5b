#include "lib/utf8_check.h"

#include <cstdint>
#include <cstring>

#include "lib/percent_decode.h"

namespace quillet {

bool is_utf8(std::string_view s) {
  // Most of a notebook's text is ASCII: eight such bytes at a time keep a
  // file of hundreds of MiB to a fraction of a second.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  while (!s.empty()) {
    while (s.size() >= 8) {
      std::uint64_t block;
      std::memcpy(&block, s.data(), 8);
      if (block & kHighBits) break;
      s.remove_prefix(8);
    }
    if (s.empty()) break;
    const Utf8Sequence seq = utf8_sequence_at(s);
    if (!seq.valid) return false;
    s.remove_prefix(seq.length);
  }
  return true;
}

}  // namespace quillet
