// The updater plug-in: checks the update feed, downloads the package this
// platform's entry names, verifies it and puts it in place of the program.
#pragma once

#include <optional>
#include <string>

#include "shell/shell.h"

namespace quillet {

/// Where a test executable points the updater instead of the build
/// settings: its own feed, signing key and certificate authority. The
/// shipped executable has none.
struct UpdaterOverrides {
  std::string feed_url;
  std::string pubkey;
  std::string ca_file;
};
std::optional<UpdaterOverrides> updater_test_overrides();

/// Runs an "updater:…" command; false for any other key.
bool run_updater_command(Shell& shell, const CommandRequest& request, const Responder& respond);

}  // namespace quillet
