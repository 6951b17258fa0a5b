#include <cstdlib>

#include "shell/updater_plugin.h"

namespace quillet {

namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

// A local feed served over TLS by a certificate authority that only the
// test run trusts, and a key the test made.
std::optional<UpdaterOverrides> updater_test_overrides() {
  UpdaterOverrides o{env("QUILLET_TEST_UPDATE_FEED"), env("QUILLET_TEST_UPDATE_PUBKEY"), env("QUILLET_TEST_UPDATE_CA")};
  if (o.feed_url.empty() && o.pubkey.empty() && o.ca_file.empty()) return std::nullopt;
  return o;
}

}  // namespace quillet
