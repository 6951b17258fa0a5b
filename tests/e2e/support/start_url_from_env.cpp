/*
 * Lets environment variables choose the start page and make the configuration step throw. An empty
 * URL counts as unset, whereas the failure switch works even when empty.
 */
#include <cstdlib>
#include <stdexcept>

#include "shell/shell.h"

namespace quillet {

std::optional<std::string> start_url_override() {
  const char* url = std::getenv("QUILLET_TEST_START_URL");
  if (!url || !*url) return std::nullopt;
  return std::string(url);
}

void before_config_build() {
  if (std::getenv("QUILLET_FAIL_CONFIG_FOR_TEST")) {
    throw std::runtime_error("configuration build refused (QUILLET_FAIL_CONFIG_FOR_TEST is set)");
  }
}

}  // namespace quillet
