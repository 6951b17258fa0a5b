// Named secrets in the user's Secret Service keyring (items with the
// attributes service "com.quillet.app" and account = the secret's name).
// A keyring that is missing or locked is an error sentence: secrets are
// never written to a plain file. A legacy plain file from an earlier
// installation is still read when the keyring has no item, and removed
// when the secret is set again or deleted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/build_settings.h"
#include "lib/command_runner.h"

namespace quillet {

inline constexpr std::size_t MAX_SECRET_NAME_BYTES = 80;
inline constexpr const char* kSecretService = kAppIdentifier;

/// 1 to 80 characters, each an ASCII letter, digit, "-" or "_".
bool is_valid_secret_name(std::string_view name);

/// The legacy secret folder under `home`, or nothing when it is unset/empty.
std::optional<std::string> secret_dir(const std::optional<std::string>& home);

/// The legacy folder for this process's HOME.
std::optional<std::string> secret_dir();

/// The keyring calls, started on the calling thread's main context; each
/// answers through `finish` from the library's callback, so an unlock
/// prompt waits without holding the loop.
void secret_set_async(const std::string& name, const std::string& value, Finish finish);
void secret_get_async(const std::string& name, Finish finish);
void secret_delete_async(const std::string& name, Finish finish);

/// The same, waiting for the answer.
CommandAnswer secret_set(const std::string& name, const std::string& value);
CommandAnswer secret_get(const std::string& name);
CommandAnswer secret_delete(const std::string& name);

}  // namespace quillet
