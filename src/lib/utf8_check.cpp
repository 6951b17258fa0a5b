#include "lib/utf8_check.h"

#include "lib/percent_decode.h"

namespace quillet {

bool is_utf8(std::string_view s) {
  while (!s.empty()) {
    const Utf8Sequence seq = utf8_sequence_at(s);
    if (!seq.valid) return false;
    s.remove_prefix(seq.length);
  }
  return true;
}

}  // namespace quillet
