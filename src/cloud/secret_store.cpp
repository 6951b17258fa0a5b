/*
 * Saves, reads and removes secrets with libsecret's asynchronous password calls, and answers
 * through a Finish callback. A small heap record carries the name and the callback through the
 * library as user data, and a unique_ptr takes it back when the library calls. Reads that find
 * nothing, and removals that report no error, first search for a locked item and only then turn to
 * the legacy file. Saving deletes that file once the keyring has accepted the new value. The
 * blocking versions at the end run the same asynchronous functions to their answer.
 */
#include "cloud/secret_store.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <libsecret/secret.h>

#include "lib/os_error.h"
#include "lib/utf8_check.h"
#include "lib/command_runner.h"
#include "lib/glib_ptr.h"

namespace quillet {
namespace {

// DONT_MATCH_NAME: an item is found by service and account alone, whatever
// tool stored it, as generic passwords are.
const SecretSchema* quillet_schema() {
  // Static, so the pointer stays valid for operations still running after the caller has returned.
  // The entry with a null name ends the attribute list.
  static const SecretSchema schema = {"com.quillet.app.Secret",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// The keyring cannot be used at all: no session bus, no Secret Service on
// it, or the collection is missing or locked.
bool is_unavailable(const GError* error) {
  // `error` must not be null. Codes repeat between domains, so each code is compared only after
  // its domain has matched.
  if (error->domain == SECRET_ERROR) {
    return error->code == SECRET_ERROR_IS_LOCKED || error->code == SECRET_ERROR_NO_SUCH_OBJECT;
  }
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_FILE_NOT_FOUND:
      case G_DBUS_ERROR_NOT_SUPPORTED:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FORK_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_UNKNOWN_OBJECT:
      case G_DBUS_ERROR_UNKNOWN_METHOD: return true;
      // Other bus errors, such as a timeout or denied access, leave the keyring counted as
      // present, so describe() words them as a failure.
      default: return false;
    }
  }
  // Connecting to the session bus itself failed (no address, no socket).
  return error->domain == G_IO_ERROR &&
         (error->code == G_IO_ERROR_NOT_FOUND || error->code == G_IO_ERROR_CONNECTION_REFUSED ||
          error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_NOT_CONNECTED ||
          error->code == G_IO_ERROR_FAILED || error->code == G_IO_ERROR_INVALID_ARGUMENT);
}

std::string describe(GError* error) {
  // Stripping rewrites the message in place, cutting the "GDBus.Error:<name>: " prefix, hence the
  // non-const parameter. Domain and code stay as they were, so is_unavailable() below still judges
  // the same error.
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  const std::string text =
      error->message && *error->message ? error->message : "error code " + std::to_string(error->code);
  return (is_unavailable(error) ? "Couldn't access platform secure storage: " : "Platform secure storage failure: ") +
         text;
}

// Whether an item of this name is there but locked. A lookup or a clear
// that cannot unlock it (the unlock prompt was dismissed or timed out)
// finds nothing without failing, which must not read as "no secret" or
// "removed". `then` gets the answer, or the error of the search.
using LockedCheck = std::function<void(bool locked, GError* error)>;

// Two asynchronous steps, the service and then the search, with one Check handed from the first
// callback to the second. Each path calls `then` once.
void check_locked_item(const std::string& name, LockedCheck then) {
  struct Check {
    std::string name;
    LockedCheck then;
  };
  secret_service_get(
      SECRET_SERVICE_NONE, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Check> check(static_cast<Check*>(data));
        GErrorGuard error;
        GObjectPtr<SecretService> service(secret_service_get_finish(result, error.out()), adopt);
        if (!service) return check->then(false, error.get());
        GHashTablePtr attributes(secret_attributes_build(quillet_schema(), "service", kSecretService, "account",
                                                         check->name.c_str(), nullptr));
        // SECRET_SEARCH_ALL returns every match instead of just the first. The unlock flag is left
        // out, so this check raises no prompt of its own.
        secret_service_search(
            service.get(), quillet_schema(), attributes.get(), SECRET_SEARCH_ALL, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<Check> check(static_cast<Check*>(data));
              GErrorGuard error;
              GList* items = secret_service_search_finish(SECRET_SERVICE(source), result, error.out());
              bool locked = false;
              // One locked match is enough. With no match or a failed search the list is null, the
              // loop is skipped and `locked` stays false.
              for (GList* l = items; l; l = l->next) locked = locked || secret_item_get_locked(SECRET_ITEM(l->data));
              g_list_free_full(items, g_object_unref);
              check->then(locked, error.get());
            },
            check.release());
      },
      new Check{name, std::move(then)});
}

constexpr const char* kLockedText = "Couldn't access platform secure storage: the keyring is locked";

std::optional<std::string> env(const char* key) {
  const char* value = std::getenv(key);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Expects a name that passed is_valid_secret_name(): without "/" or "." in it, the path stays
// directly inside the legacy folder.
std::optional<std::string> legacy_file(const std::string& name) {
  const auto dir = secret_dir();
  if (!dir) return std::nullopt;
  return *dir + "/" + name;
}

// The legacy file's text, nothing when it does not exist, or an error text.
struct LegacyRead {
  // At most one of the two is set. An existing but empty file gives an empty text, which is not
  // the same as no text.
  std::optional<std::string> text;
  std::optional<std::string> error;
};

LegacyRead read_legacy(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the type check
  // below then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    return {std::nullopt, os_error_text(errno)};
  }
  LegacyRead result;
  struct stat st {};
  // The type is taken from the open descriptor, so it describes the very file that is read, even
  // if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    result.error = os_error_text(errno);
  } else if (S_ISDIR(st.st_mode)) {
    result.error = os_error_text(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    result.error = "not a regular file";
  } else {
    std::string text;
    char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        result.error = os_error_text(errno);
        break;
      }
      if (n == 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    // Checked once over the whole text, because a multi-byte character may be split between two
    // reads, say with its first byte last in one 8192-byte buffer.
    if (!result.error) {
      if (is_utf8(text)) result.text = std::move(text);
      else result.error = "stream did not contain valid UTF-8";
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

bool is_valid_secret_name(std::string_view name) {
  if (name.empty() || name.size() > MAX_SECRET_NAME_BYTES) return false;
  for (const char c : name) {
    // Spelled-out ASCII ranges do not depend on the locale. "token_1" passes, while "a.b" and
    // "a/b" are refused.
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> secret_dir(const std::optional<std::string>& home) {
  if (!home || home->empty()) return std::nullopt;
  std::string dir = *home;
  // "/home/u" and "/home/u/" thus lead to the same folder.
  if (dir.back() != '/') dir += '/';
  // Earlier releases kept it in the per-user application-data folder,
  // which on this system is ~/.local/share.
  return dir + ".local/share/" + kSecretService + "/secrets";
}

std::optional<std::string> secret_dir() { return secret_dir(env("HOME")); }

// An invalid name is answered before this function returns; otherwise the answer comes later, from
// the library's callback.
void secret_set_async(const std::string& name, const std::string& value, Finish finish) {
  if (!is_valid_secret_name(name)) return finish(CommandAnswer::failure("Invalid secret name"));
  struct Call {
    std::string name;
    Finish finish;
  };
  // Stored as bytes with their length, so a NUL inside the text survives.
  GOwned<SecretValue, secret_value_unref> secret(
      secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
  // The label is for people looking through the keyring. Lookups go by the service and account
  // attributes alone.
  const std::string label = "Vellora: Quillet (" + name + ")";
  secret_password_store_binary(
      quillet_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GErrorGuard error;
        // The error may be unset even on failure, and describe() needs one, hence the fixed text
        // as a fallback.
        if (!secret_password_store_finish(result, error.out())) {
          return call->finish(CommandAnswer::failure(
              "Could not save to the system keychain: " +
              (error ? describe(error.get()) : std::string("Platform secure storage failure: error code 0"))));
        }
        // Only after the store succeeded, or a failed save could lose the sole copy. A failed
        // unlink is not reported: reading asks the keyring first, so the new item hides a leftover
        // file.
        if (const auto file = legacy_file(call->name)) ::unlink(file->c_str());
        call->finish(CommandAnswer::success(nullptr));
      },
      new Call{name, std::move(finish)}, "service", kSecretService, "account", name.c_str(), nullptr);
}

namespace {

// The name is a copy, since the caller's string may be gone by the time the callback runs.
struct SecretCall {
  std::string name;
  Finish finish;
};

// Nothing was found or removed: an item that is there but locked is an
// error, never "no secret"; otherwise `then` goes on.
void unless_locked(std::unique_ptr<SecretCall> call, std::string prefix, void (*then)(SecretCall&)) {
  // Copied before `call` is moved into the lambda, as the order in which arguments are evaluated
  // is unspecified.
  const std::string name = call->name;
  // std::function needs a copyable target, so the unique_ptr becomes a shared_ptr in the capture.
  check_locked_item(name,
                    [call = std::shared_ptr<SecretCall>(std::move(call)), prefix, then](bool locked, GError* error) {
                      if (locked) return call->finish(CommandAnswer::failure(prefix + kLockedText));
                      // A failed search cannot rule out a locked item, so it is an error too and
                      // `then` does not run.
                      if (error) return call->finish(CommandAnswer::failure(prefix + describe(error)));
                      then(*call);
                    });
}

// A null answer means there is no secret: no HOME, or no file. An empty file answers with an empty
// string instead.
void read_legacy_or_nothing(const std::string& name, const Finish& finish) {
  const auto file = legacy_file(name);
  if (!file) return finish(CommandAnswer::success(nullptr));
  auto legacy = read_legacy(*file);
  if (legacy.error) return finish(CommandAnswer::failure("Could not read the sign-in: " + *legacy.error));
  if (legacy.text) return finish(CommandAnswer::success(std::move(*legacy.text)));
  finish(CommandAnswer::success(nullptr));
}

}  // namespace

void secret_get_async(const std::string& name, Finish finish) {
  if (!is_valid_secret_name(name)) return finish(CommandAnswer::failure("Invalid secret name"));
  secret_password_lookup(
      quillet_schema(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<SecretCall> call(static_cast<SecretCall*>(data));
        const std::string prefix = "Could not read the system keychain: ";
        GErrorGuard error;
        // The binary finish returns the value with its length, so a text containing NUL comes back
        // whole. Null without an error means nothing was found.
        GOwned<SecretValue, secret_value_unref> secret(secret_password_lookup_binary_finish(result, error.out()));
        if (error) return call->finish(CommandAnswer::failure(prefix + describe(error.get())));
        if (secret) {
          gsize length = 0;
          const gchar* bytes = secret_value_get(secret.get(), &length);
          std::string text(bytes ? bytes : "", bytes ? length : 0);
          if (!is_utf8(text)) return call->finish(CommandAnswer::failure(prefix + "Data is not UTF-8 encoded"));
          return call->finish(CommandAnswer::success(std::move(text)));
        }
        // The legacy file is only read here; it stays in place until the secret is set or deleted.
        unless_locked(std::move(call), prefix, [](SecretCall& c) { read_legacy_or_nothing(c.name, c.finish); });
      },
      new SecretCall{name, std::move(finish)}, "service", kSecretService, "account", name.c_str(), nullptr);
}

void secret_delete_async(const std::string& name, Finish finish) {
  if (!is_valid_secret_name(name)) return finish(CommandAnswer::failure("Invalid secret name"));
  secret_password_clear(
      quillet_schema(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<SecretCall> call(static_cast<SecretCall*>(data));
        const std::string prefix = "Could not remove from the system keychain: ";
        GErrorGuard error;
        // FALSE without an error means there was no such item: no failure.
        secret_password_clear_finish(result, error.out());
        if (error) return call->finish(CommandAnswer::failure(prefix + describe(error.get())));
        // Runs even when an item was removed, because a locked match may still remain beside it.
        unless_locked(std::move(call), prefix, [](SecretCall& c) {
          if (const auto file = legacy_file(c.name)) {
            // A missing file counts as removed. Any other failure must be reported, unlike after a
            // save: with the keyring item gone, the next read would find the old secret in this
            // file.
            if (::unlink(file->c_str()) != 0 && errno != ENOENT) {
              return c.finish(CommandAnswer::failure("Could not remove the sign-in: " + os_error_text(errno)));
            }
          }
          c.finish(CommandAnswer::success(nullptr));
        });
      },
      new SecretCall{name, std::move(finish)}, "service", kSecretService, "account", name.c_str(), nullptr);
}

CommandAnswer secret_set(const std::string& name, const std::string& value) {
  // Capturing by reference relies on run_to_end() returning only after the answer, while the
  // arguments still exist.
  return run_to_end([&](Finish f) { secret_set_async(name, value, std::move(f)); });
}

CommandAnswer secret_get(const std::string& name) {
  return run_to_end([&](Finish f) { secret_get_async(name, std::move(f)); });
}

CommandAnswer secret_delete(const std::string& name) {
  return run_to_end([&](Finish f) { secret_delete_async(name, std::move(f)); });
}

}  // namespace quillet
