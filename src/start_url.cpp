#include "shell/shell.h"

namespace quillet {

// The shipped app always starts on its embedded page.
std::optional<std::string> start_url_override() { return std::nullopt; }

void before_config_build() {}

}  // namespace quillet
