// The update feed: one JSON object naming the newest version, its notes and,
// per platform, where its signed package lies. Reading it decides whether
// there is anything to offer; nothing is fetched here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace quillet {

/// The key of this build's entry under "platforms": "linux-" and the
/// processor ("linux-x86_64", "linux-aarch64").
std::string update_platform_key();

/// Whether an address is one the updater may fetch: https with a host.
bool is_https_url(std::string_view url);

struct OfferedUpdate {
  std::string version;
  std::string notes;     // empty when the feed has none
  std::string pub_date;  // empty when the feed has none
  std::string url;       // the package, https
  std::string signature;
  nlohmann::json feed;  // the feed object as received
};

struct NothingNewer {};

/// What a feed offers the running version: nothing newer, an update, or
/// the sentence saying why the feed cannot be used.
using FeedReading = std::variant<NothingNewer, OfferedUpdate, std::string>;

FeedReading read_update_feed(std::string_view body, std::string_view running_version, std::string_view platform_key);

}  // namespace quillet
