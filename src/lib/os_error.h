// The one way native commands describe an operating-system failure.
#pragma once

#include <string>

namespace quillet {

/// The system's text for an error number followed by " (os error N)", for
/// example "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}  // namespace quillet
