// The update feed as the server (or anyone between) may send it: reading
// either offers a strictly newer version with an https package and a
// signature, says nothing is newer, or gives one of the feed's sentences.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>

#include "fuzz_support.h"
#include "updates/update_feed.h"
#include "updates/version_order.h"

using namespace quillet;

namespace {

constexpr std::array<std::string_view, 5> kSentences = {
    "The update feed is not readable.",
    "The update feed names no version.",
    "The update feed lists no platforms.",
    "The update's address is not a secure (https) address.",
    "The update feed gives no signature for the package.",
};

bool is_feed_sentence(const std::string& text, std::string_view platform) {
  for (auto s : kSentences)
    if (text == s) return true;
  return text == "The update feed has no package for " + std::string(platform) + ".";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string running = in.ConsumeBool() ? "1.0.9" : in.ConsumeRandomLengthString(24);
  const std::string platform = in.ConsumeBool() ? "linux-x86_64" : in.ConsumeRandomLengthString(16);
  const std::string body = in.ConsumeRemainingBytesAsString();

  const FeedReading reading = read_update_feed(body, running, platform);
  if (const auto* sentence = std::get_if<std::string>(&reading)) {
    FUZZ_CHECK(is_feed_sentence(*sentence, platform));
  } else if (const auto* update = std::get_if<OfferedUpdate>(&reading)) {
    FUZZ_CHECK(compare_versions(update->version, running) > 0);
    FUZZ_CHECK(is_https_url(update->url));
    FUZZ_CHECK(!update->signature.empty());
    FUZZ_CHECK(update->feed.is_object() && update->feed["version"] == update->version);
  } else {
    const auto feed = nlohmann::json::parse(body, nullptr, false);
    FUZZ_CHECK(feed.is_object() && feed["version"].is_string());
    FUZZ_CHECK(compare_versions(feed["version"].get<std::string>(), running) <= 0);
  }
  return 0;
}
