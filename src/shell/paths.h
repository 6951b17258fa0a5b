#pragma once

#include <string>

namespace quillet {

/// $XDG_CONFIG_HOME/<identifier>, created when missing.
std::string app_config_dir(const std::string& identifier);
/// $XDG_DATA_HOME/<identifier>, created when missing.
std::string app_data_dir(const std::string& identifier);
/// $XDG_CACHE_HOME/<identifier>.
std::string app_cache_dir(const std::string& identifier);
/// The user's Desktop folder, or "" when none is known.
std::string desktop_dir();

}  // namespace quillet
