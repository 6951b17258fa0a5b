// Percent-decoding and the UTF-8 repair under it: the output is always
// UTF-8, any valid text survives an encode/decode round trip with either
// hex case, and the byte-by-byte reader agrees with the whole-text check.
#include <glib.h>

#include "fuzz_support.h"
#include "lib/percent_decode.h"
#include "lib/utf8_check.h"

using namespace quillet;

namespace {

// Every byte but the unreserved ASCII ones as "%XX"; `upper` picks the case.
std::string percent_encode(std::string_view text, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0xF];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view in = fuzz::bytes_as_text(data, size);

  const std::string decoded = urlencoding_decode(in);
  FUZZ_CHECK(is_utf8(decoded));
  if (in.find('%') == std::string_view::npos) FUZZ_CHECK(decoded == utf8_lossy(in));

  const std::string repaired = utf8_lossy(in);
  FUZZ_CHECK(is_utf8(repaired));
  FUZZ_CHECK(utf8_lossy(repaired) == repaired);
  if (is_utf8(in)) FUZZ_CHECK(repaired == in);

  const bool upper = size > 0 && (data[0] & 1);
  FUZZ_CHECK(urlencoding_decode(percent_encode(repaired, upper)) == repaired);

  // The reader steps through the bytes without gaps; the text is UTF-8
  // exactly when every step is a valid character.
  std::size_t at = 0;
  bool all_valid = true;
  while (at < in.size()) {
    const Utf8Sequence seq = utf8_sequence_at(in.substr(at));
    FUZZ_CHECK(seq.length >= 1 && seq.length <= 4 && at + seq.length <= in.size());
    all_valid = all_valid && seq.valid;
    at += seq.length;
  }
  FUZZ_CHECK(all_valid == is_utf8(in));
  // GLib's validator refuses NUL bytes, ours allows them; elsewhere they agree.
  if (in.find('\0') == std::string_view::npos)
    FUZZ_CHECK(is_utf8(in) == static_cast<bool>(g_utf8_validate_len(in.data(), in.size(), nullptr)));
  return 0;
}
