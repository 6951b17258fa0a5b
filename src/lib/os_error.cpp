#include "lib/os_error.h"

#include <cstring>

namespace quillet {

std::string os_error_text(int error_number) {
  // strerrordesc_np is glibc's locale-independent text, so sentences do not
  // change language with the user's locale halfway through one.
  const char* text = strerrordesc_np(error_number);
  std::string out = text ? text : "Unknown error";
  out += " (os error " + std::to_string(error_number) + ")";
  return out;
}

}  // namespace quillet
