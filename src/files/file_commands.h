// The Notebooks-folder commands: list, read, remove and write ".diary"
// files. Each call looks at the disk afresh; nothing is cached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/command_request.h"

namespace quillet {

/// Longest file name, in UTF-8 bytes, that `plain_diary_name` accepts.
inline constexpr std::size_t MAX_DIARY_NAME_BYTES = 220;
/// Largest file, in bytes, that `read_diary` reads.
inline constexpr std::uint64_t MAX_DIARY_BYTES = 209'715'200;

inline constexpr std::string_view kFolderMissingText = "The notebooks folder is missing or cannot be reached.";

/// Whether `name` is a bare ".diary" file name: 1 to 220 bytes, no "/", "\",
/// ".." or NUL, ending in ".diary" in any case. Reads nothing from disk.
bool plain_diary_name(std::string_view name);

/// `dir` when it names an existing folder (links followed), else nothing.
std::optional<std::string> folder_path(const std::string& dir);

/// The text of one ".diary" file of the folder.
CommandAnswer read_diary(const std::string& dir, const std::string& name);

/// The folder's regular ".diary" files as [name, mtime seconds] pairs.
CommandAnswer list_diaries(const std::string& dir);

/// Deletes one ".diary" entry of the folder; a missing one is success.
CommandAnswer remove_diary(const std::string& dir, const std::string& name);

/// Replaces the file at the decoded `path` with `bytes` (the request's
/// header and payload checks have passed).
CommandAnswer write_file_at(const std::string& path, const RawBody& bytes);

}  // namespace quillet
