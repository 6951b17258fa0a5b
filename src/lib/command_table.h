// The table of the thirteen native commands the page calls by name: it
// finds the command, decodes its arguments, runs its body and turns the
// result into the one answer of the call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/command_request.h"

namespace quillet {

/// Runs the request's command and answers it; nothing when the table does
/// not hold the name (names match exactly, case-sensitive).
std::optional<CommandAnswer> dispatch_command(const CommandRequest& request, CommandHost& host);

/// The shell's rejection for a name the table does not hold, naming the
/// command as sent: "Command {name} not found".
std::string command_not_found_text(std::string_view name);

}  // namespace quillet
