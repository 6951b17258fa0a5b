/*
 * Escapes in a single pass, writing the backslashes for both layers of unescaping at once.
 */
#include "lib/desktop_exec.h"

namespace quillet {

std::string quote_exec_arg(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '\\') {
      // One backslash becomes four: doubled for the quotes, then doubled again for the string.
      out += "\\\\\\\\";
      continue;
    }
    if (c == '"' || c == '`' || c == '$') out += "\\\\";
    out += c;
    if (c == '%') out += '%';
  }
  return out + "\"";
}

}  // namespace quillet
