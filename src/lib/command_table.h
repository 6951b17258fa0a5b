// The table of the thirteen native commands the page calls by name: it
// finds the command, decodes its arguments, runs its body and turns the
// result into the one answer of the call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/command_request.h"
#include "lib/command_runner.h"

namespace quillet {

/// Runs the request's command and answers it; nothing when the table does
/// not hold the name (names match exactly, case-sensitive).
std::optional<CommandAnswer> dispatch_command(const CommandRequest& request, CommandHost& host);

/// The place on `runner` of a call that has arrived with the name and
/// headers of `request` and whose body is still to be read: calls on one
/// file (or one secret) keep the order in which they arrived.
CommandPlace take_command_place(const CommandRequest& request, CommandRunner& runner);

/// Starts the request's command on `runner`: bodies that wait on the disk
/// run on a worker, the keyring's through its async calls, and `done`
/// answers on the runner's main context. Calls on one file (or one secret)
/// keep their order, from `place` when it was taken on arrival. False, with
/// nothing started, when the table does not hold the name.
bool start_command(CommandRequest request, CommandHost host, CommandRunner& runner, Finish done,
                   CommandPlace place = {});

/// The shell's rejection for a name the table does not hold, naming the
/// command as sent: "Command {name} not found".
std::string command_not_found_text(std::string_view name);

}  // namespace quillet
