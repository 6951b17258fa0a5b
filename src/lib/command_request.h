// One call of the page to a native command, as the channel hands it over,
// and the one answer it gets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet {

class SignInListeners;

/// Raw request body: the bytes the page sent as application/octet-stream.
using RawBody = std::vector<std::uint8_t>;

/// Arguments are either a parsed JSON value or raw bytes.
using CommandArgs = std::variant<nlohmann::json, RawBody>;

struct CommandRequest {
  std::string name;
  CommandArgs args;
  /// Headers the page passed, keys lower-cased, values as sent (still
  /// percent-encoded). Use header() to read one without regard to case.
  std::map<std::string, std::string> headers;

  /// The header's value, or nothing when absent. Name compared case-blind.
  std::optional<std::string> header(std::string_view name) const;
};

/// A command's answer: a JSON value that resolves the page's promise, or an
/// error sentence that rejects it with the bare string.
struct CommandAnswer {
  bool ok = true;
  nlohmann::json value;  // the value when ok, the error text (a JSON string) when not
  /// A text that goes to the page as its own UTF-8 bytes (text/plain), not
  /// as a JSON string: a file's text of hundreds of MiB is then neither
  /// escaped here nor parsed in the page. `value` holds the text, which the
  /// body has already found to be UTF-8.
  bool plain_text = false;
  /// The bytes the channel sends, when made ahead of time: a worker encodes
  /// a large answer so the main loop does not.
  std::shared_ptr<const std::string> encoded;
  static CommandAnswer success(nlohmann::json v) { return {true, std::move(v), false, nullptr}; }
  static CommandAnswer text(std::string utf8) { return {true, nlohmann::json(std::move(utf8)), true, nullptr}; }
  static CommandAnswer failure(std::string sentence) {
    return {false, nlohmann::json(std::move(sentence)), false, nullptr};
  }
};

/// The bytes the channel sends for the answer: the text itself for a plain
/// text answer, else the value as JSON text (invalid UTF-8 replaced); the
/// ones made ahead when there are some.
std::shared_ptr<const std::string> encoded_answer(const CommandAnswer& answer);

/// Makes `answer.encoded`, moving a plain text out of `value` rather than
/// copying it; from then on `encoded` is the answer.
void encode_ahead(CommandAnswer& answer);

/// The content type the channel sends the answer with.
const char* answer_content_type(const CommandAnswer& answer);

/// Sets `call.args` from the page's body: the bytes as they are when the
/// content type is application/octet-stream, else the body read as JSON (an
/// empty object when it is not JSON).
void set_args_from_body(CommandRequest& call, RawBody body);

/// Takes the string arguments `keys` in order into `out` (as long as
/// `keys`); the first that cannot be taken ends the call with the decoder's
/// sentence, which names the key and the command.
std::optional<CommandAnswer> take_string_args(const CommandRequest& request, std::span<const std::string_view> keys,
                                              std::span<std::string> out);

/// The header's value when every byte is a tab or visible ASCII; anything
/// else counts as a missing header.
std::optional<std::string> readable_header(const CommandRequest& request, std::string_view name);

/// What the shell lends the commands that need the application or the
/// calling window. Every member is optional so tests can leave out what a
/// command does not use; a missing service answers the shell's error text.
struct CommandHost {
  /// Prints the calling window's web view (shows the print dialog); returns
  /// an error sentence on failure.
  std::function<std::optional<std::string>()> print_calling_view;
  /// Sends an app-wide event to the page (name, JSON payload).
  std::function<void(const std::string&, const nlohmann::json&)> emit_event;
  /// The application-data folder ($XDG_DATA_HOME/com.quillet.app).
  std::string app_data_dir;
  /// The user's Desktop folder, or empty when it cannot be found.
  std::string desktop_dir;
  /// Owns the sign-in listeners' threads, so they end with the app.
  SignInListeners* sign_in_listeners = nullptr;
};

}  // namespace quillet
