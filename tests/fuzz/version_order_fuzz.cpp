// The updater's version order must be a total preorder whatever the feed
// says: every text equals itself, swapping the sides flips the answer, and
// the order is transitive over any three texts. A broken order could offer
// an older version as newer or flip between two releases.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "updates/version_order.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string a = in.ConsumeRandomLengthString(64);
  const std::string b = in.ConsumeRandomLengthString(64);
  const std::string c = in.ConsumeRemainingBytesAsString();

  const int ab = compare_versions(a, b), ba = compare_versions(b, a);
  const int bc = compare_versions(b, c), ac = compare_versions(a, c);
  FUZZ_CHECK(ab >= -1 && ab <= 1);
  FUZZ_CHECK(compare_versions(a, a) == 0);
  FUZZ_CHECK(ab == -ba);
  if (ab <= 0 && bc <= 0) FUZZ_CHECK(ac <= 0);
  if (ab == 0 && bc == 0) FUZZ_CHECK(ac == 0);
  if (ab < 0 && bc <= 0) FUZZ_CHECK(ac < 0);
  if (ab <= 0 && bc < 0) FUZZ_CHECK(ac < 0);
  FUZZ_CHECK(!parse_version(a).nums.empty());
  return 0;
}
