// Replacing a file's contents so that a failure never costs the last good
// copy: the bytes go to a temporary sibling, are flushed to the disk and
// only then renamed over the target. A symbolic link at the target is
// replaced by the new file, never followed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillet {

/// Whether the file's permission bits must be set. Some file systems (FUSE
/// and network mounts) refuse to set any and give every file a mode of
/// their own; a document is still worth writing there, a program that would
/// lose its right to run is not.
enum class FileMode { WhereAllowed, Required };

/// Writes `bytes` as the whole new content of `path` (created when missing,
/// permission bits 0666 less the file-creation mask; an existing regular
/// file keeps its bits, and one the caller may not write is refused as an
/// in-place write would be). Returns 0, or the error number of the failing step;
/// on failure the target is unchanged and no temporary file is left.
int replace_file_contents(const std::string& path, std::span<const std::uint8_t> bytes,
                          FileMode mode_rule = FileMode::WhereAllowed);

}  // namespace quillet
