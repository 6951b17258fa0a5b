// Desktop launchers: a ".desktop" file on the user's Desktop that opens one
// notebook through its "quillet://open/<id>" link.
#pragma once

#include <string>

#include "lib/command_request.h"

namespace quillet {

/// The shell's text when it cannot name the user's Desktop folder.
inline constexpr const char* kNoDesktopFolderText = "The Desktop folder could not be found.";

/// The launcher file's text for one notebook.
std::string desktop_entry_text(const std::string& name, const std::string& id);

/// Writes a launcher for notebook `id` named after `title` into
/// host.desktop_dir (made when missing) and answers its full path.
/// `sandboxed` is `is_sandboxed()`, passed in so tests can choose it.
CommandAnswer create_shortcut(const std::string& id, const std::string& title, const CommandHost& host, bool sandboxed);

}  // namespace quillet
