#include "lib/command_request.h"

#include <algorithm>
#include <cctype>

namespace quillet {

std::optional<std::string> CommandRequest::header(std::string_view name) const {
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = headers.find(key);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

}  // namespace quillet
