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

std::shared_ptr<const std::string> encoded_answer(const CommandAnswer& answer) {
  if (answer.encoded) return answer.encoded;
  return std::make_shared<const std::string>(
      answer.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace quillet
