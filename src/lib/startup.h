// Building the configuration on its own start-up thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "config/shell_config.h"

namespace quillet {

inline constexpr std::size_t kStartupStackBytes = 8 * 1024 * 1024;

/// Runs `builder` on a new thread named for its job with an 8 MiB stack and
/// joins it at once. Nothing when the thread could not be made (`error`
/// gets the system's reason) or the builder failed (`error` gets its report).
std::optional<ShellConfig> build_config_on_startup_thread(const std::function<ShellConfig()>& builder,
                                                          std::string& error);

}  // namespace quillet
