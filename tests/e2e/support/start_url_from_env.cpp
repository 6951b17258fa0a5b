#include <cstdlib>

#include "shell/shell.h"

namespace quillet {

std::optional<std::string> start_url_override() {
  const char* url = std::getenv("QUILLET_TEST_START_URL");
  if (!url || !*url) return std::nullopt;
  return std::string(url);
}

}  // namespace quillet
