/*
 * Turns a feed body into one of three answers: nothing newer, an offered update, or a sentence
 * saying why the feed cannot be used. The version is compared before the platform entry is looked
 * up, so a feed that is not newer answers NothingNewer even when its platform data is missing or
 * malformed.
 */
#include "updates/update_feed.h"

#include <glib.h>

#include "updates/version_order.h"

namespace quillet {
namespace {

std::string string_field(const nlohmann::json& obj, const char* key) {
  // A missing key and a value of another type both read as empty, so callers need to test only for
  // emptiness.
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string update_platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#else
  return "linux-unknown";
#endif
}

bool is_https_url(std::string_view url) {
  GUri* uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  // Scheme and host point into the parsed GUri, so the result is worked out before the unref.
  const bool ok = scheme && g_ascii_strcasecmp(scheme, "https") == 0 && host && *host;
  g_uri_unref(uri);
  return ok;
}

FeedReading read_update_feed(std::string_view body, std::string_view running_version, std::string_view platform_key) {
  // The final false turns exceptions off: malformed JSON gives a discarded value, tested next.
  const auto feed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (feed.is_discarded() || !feed.is_object()) return std::string("The update feed is not readable.");
  const std::string version = string_field(feed, "version");
  if (version.empty()) return std::string("The update feed names no version.");
  if (compare_versions(version, running_version) <= 0) return NothingNewer{};

  auto platforms = feed.find("platforms");
  if (platforms == feed.end() || !platforms->is_object()) return std::string("The update feed lists no platforms.");
  auto entry = platforms->find(platform_key);
  if (entry == platforms->end() || !entry->is_object())
    return "The update feed has no package for " + std::string(platform_key) + ".";
  OfferedUpdate update;
  update.version = version;
  update.notes = string_field(feed, "notes");
  update.pub_date = string_field(feed, "pub_date");
  update.url = string_field(*entry, "url");
  update.signature = string_field(*entry, "signature");
  // A missing "url" was read as empty and is refused here too.
  if (!is_https_url(update.url)) return std::string("The update's address is not a secure (https) address.");
  if (update.signature.empty()) return std::string("The update feed gives no signature for the package.");
  update.feed = feed;
  return update;
}

}  // namespace quillet
