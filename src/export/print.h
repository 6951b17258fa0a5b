#pragma once

#include "lib/command_request.h"

namespace quillet {

/// The shell's text when the calling window cannot print.
inline constexpr const char* kNoPrintText = "This window cannot print.";

/// Starts the print dialog of the calling window's web view and answers
/// null at once; the shell's error text when it cannot.
CommandAnswer print_webview(CommandHost& host);

}  // namespace quillet
