// Safety copies written before an update: one folder per install attempt
// under "update-backups" in the application-data folder, one ".diary" file
// per notebook; only the three newest attempt folders are kept.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lib/command_request.h"

namespace quillet {

inline constexpr std::size_t KEPT_BACKUP_FOLDERS = 3;
inline constexpr std::size_t MAX_SAFE_COMPONENT_CHARS = 80;

/// The shell's text when it cannot name the application-data folder.
inline constexpr const char* kNoAppDataFolderText = "The application data folder could not be found.";

/// One path component safe anywhere in a path: ASCII letters, digits, " ",
/// "-", "." and "_" stay, every other code point becomes "_"; leading and
/// trailing dots and blanks go; "backup" when empty; at most 80 characters.
std::string safe_component(std::string_view text);

/// Keeps the `KEPT_BACKUP_FOLDERS` greatest-named sub-folders of `root`
/// and removes the others with their contents. `keep` (the folder just
/// written) is never removed, even when an earlier clock made it sort low.
/// Ignores every failure.
void prune_backup_folders(const std::string& root, const std::string& keep = {});

/// Creates the stamp folder, then (when `body` holds raw bytes) writes the
/// file and prunes; answers the stamp folder's path. `stamp` and `name` are
/// the decoded header values, not yet made safe.
CommandAnswer write_update_backup(const std::string& stamp, const std::string& name, const RawBody* body,
                                  const CommandHost& host);

}  // namespace quillet
