/*
 * Decides from two environment values whether the process is sandboxed, and gives both bookmark
 * commands fixed answers that ignore their argument.
 */
#include "files/sandbox.h"

#include <cstdlib>

#include "lib/utf8_check.h"

namespace quillet {

bool is_sandboxed(const std::optional<std::string>& app_sandbox_container_id, const std::optional<std::string>& home) {
  // Presence alone decides: an id set to the empty string counts too.
  if (app_sandbox_container_id) return true;
  if (!home || !is_utf8(*home)) return false;
  if (home->find("/Library/Containers/") == std::string::npos) return false;
  // HOME "/h/Library/Containers/x/Data//" is trimmed to end in "/Data" and passes;
  // "/h/Library/Containers/x/Data/tmp" does not.
  std::string trimmed = *home;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  constexpr std::string_view data = "/Data";
  return trimmed.size() >= data.size() && trimmed.compare(trimmed.size() - data.size(), data.size(), data) == 0;
}

bool is_sandboxed() {
  auto read = [](const char* key) -> std::optional<std::string> {
    const char* value = std::getenv(key);
    if (!value) return std::nullopt;
    return std::string(value);
  };
  return is_sandboxed(read("APP_SANDBOX_CONTAINER_ID"), read("HOME"));
}

CommandAnswer folder_bookmark_create(const std::string&) { return CommandAnswer::success(""); }

CommandAnswer folder_bookmark_open(const std::string&) { return CommandAnswer::success(nullptr); }

}  // namespace quillet
