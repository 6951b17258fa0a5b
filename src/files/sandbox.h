// Folder access for a sandboxed build. The rule that tells a sandboxed
// build is kept as a pure function of two environment values so it can be
// tested; this Linux build has no sandbox bookmarks, so the two bookmark
// commands answer "nothing to remember" and "nothing to open".
#pragma once

#include <optional>
#include <string>

#include "lib/command_request.h"

namespace quillet {

/// The sandbox rule over the values of APP_SANDBOX_CONTAINER_ID and HOME
/// (nothing when unset): the first present, or HOME holding
/// "/Library/Containers/" and ending in "/Data" without trailing slashes.
bool is_sandboxed(const std::optional<std::string>& app_sandbox_container_id, const std::optional<std::string>& home);

/// The rule applied to this process's environment.
bool is_sandboxed();

/// Answers the empty text: plain paths reach every folder here.
CommandAnswer folder_bookmark_create(const std::string& path);

/// Answers null: there is never a bookmark to resolve here.
CommandAnswer folder_bookmark_open(const std::string& bookmark);

}  // namespace quillet
