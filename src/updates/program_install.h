// Installing an update on Linux: the package is the new executable itself.
// It is checked against the update-signing key first and only then written
// as a sibling of the running program and renamed over it, so the program
// file is either the old one or the complete, verified new one, never a mix.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updates/minisign.h"

namespace quillet {

/// The sentence a check answers when this copy cannot replace itself.
inline constexpr const char* kSystemManagedUpdateText =
    "This copy of Vellora is installed where only the system can change it, so it is updated by the "
    "system's package manager. Use it to get the newest version.";

/// The running program's file, links resolved, as it was at the first call
/// (the start); empty when unknown.
std::string running_program_path();

/// Whether this user may create files in the program's folder and replace
/// the program there.
bool can_replace_program(const std::string& program_path);

/// Verifies `package` with `signature` and `key`, then puts it in place of
/// the file at `program_path`, keeping its permission bits. Answers nothing
/// on success, else the sentence; on failure the program file is unchanged.
std::optional<std::string> install_program_update(const std::string& program_path,
                                                  std::span<const std::uint8_t> package, std::string_view signature,
                                                  const MinisignPublicKey& key);

}  // namespace quillet
