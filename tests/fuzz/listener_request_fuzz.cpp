// The sign-in listener's reading of a browser request: only the request
// line counts, the target is one word of UTF-8, and whatever headers or
// body follow the first line cannot change it.
#include "cloud/oauth_listener.h"
#include "fuzz_support.h"
#include "lib/percent_decode.h"
#include "lib/utf8_check.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size > MAX_REDIRECT_REQUEST_BYTES) return -1;  // the listener reads no more than this
  const std::string_view in = fuzz::bytes_as_text(data, size);
  const std::string target = request_target(in);

  FUZZ_CHECK(is_utf8(target));
  FUZZ_CHECK(target.find_first_of(" \t\r\n\f\v") == std::string::npos);
  FUZZ_CHECK(utf8_lossy(in).find(target) != std::string::npos);

  const auto line_end = in.find('\n');
  if (line_end != std::string_view::npos) FUZZ_CHECK(request_target(in.substr(0, line_end + 1)) == target);
  return 0;
}
