#include "shell/updater_plugin.h"

namespace quillet {

// The shipped app always uses the feed and key it was built with.
std::optional<UpdaterOverrides> updater_test_overrides() { return std::nullopt; }

}  // namespace quillet
