/*
 * Maps a command name to its handler and to where that handler runs, then carries a call from
 * request to answer. Handlers pull string arguments or decoded headers out of the request and pass
 * them to body functions declared elsewhere. A queued call goes through here twice:
 * take_command_place on arrival, with name and headers, then start_command with the full request
 * and that place. dispatch_command skips the runner and runs the handler on the calling thread.
 * The order keys worked out here decide which queued calls wait for each other.
 */
#include "lib/command_table.h"

#include <array>
#include <span>

#include "cloud/oauth_listener.h"
#include "cloud/secret_store.h"
#include "export/print.h"
#include "export/shortcut.h"
#include "files/file_commands.h"
#include "files/sandbox.h"
#include "lib/utf8_check.h"
#include "lib/glib_ptr.h"
#include "lib/percent_decode.h"
#include "updates/update_backup.h"

namespace quillet {
namespace {

using Json = nlohmann::json;

// Folds ASCII capitals in the text but not in the ending, so the ending must be given in lower
// case: "A.PDF" matches ".pdf", while nothing would match ".PDF".
bool ends_with_lower(const std::string& text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  for (std::size_t i = 0; i < ending.size(); ++i) {
    char c = text[text.size() - ending.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

using Handler = CommandAnswer (*)(const CommandRequest&, CommandHost&);

// Bodies read values by position, v[0] for the first key, so the key list and the body must change
// together. Callers spell out N because it cannot be deduced from a braced list. When the
// arguments are refused, the body does not run.
template <std::size_t N, typename Body>
CommandAnswer with_strings(const CommandRequest& request, const std::array<std::string_view, N>& keys, Body body) {
  std::array<std::string, N> values;
  if (auto refused = take_string_args(request, keys, values)) return *refused;
  return body(values);
}

CommandAnswer run_read_diary(const CommandRequest& r, CommandHost&) {
  return with_strings<2>(r, {"dir", "name"}, [](auto& v) { return read_diary(v[0], v[1]); });
}
CommandAnswer run_list_diaries(const CommandRequest& r, CommandHost&) {
  return with_strings<1>(r, {"dir"}, [](auto& v) { return list_diaries(v[0]); });
}
CommandAnswer run_remove_diary(const CommandRequest& r, CommandHost&) {
  return with_strings<2>(r, {"dir", "name"}, [](auto& v) { return remove_diary(v[0], v[1]); });
}
CommandAnswer run_folder_bookmark_create(const CommandRequest& r, CommandHost&) {
  return with_strings<1>(r, {"path"}, [](auto& v) { return folder_bookmark_create(v[0]); });
}
CommandAnswer run_folder_bookmark_open(const CommandRequest& r, CommandHost&) {
  return with_strings<1>(r, {"bookmark"}, [](auto& v) { return folder_bookmark_open(v[0]); });
}
CommandAnswer run_create_shortcut(const CommandRequest& r, CommandHost& host) {
  return with_strings<2>(r, {"id", "title"},
                         [&](auto& v) { return create_shortcut(v[0], v[1], host, is_sandboxed()); });
}
CommandAnswer run_secret_set(const CommandRequest& r, CommandHost&) {
  return with_strings<2>(r, {"name", "value"}, [](auto& v) { return secret_set(v[0], v[1]); });
}
CommandAnswer run_secret_get(const CommandRequest& r, CommandHost&) {
  return with_strings<1>(r, {"name"}, [](auto& v) { return secret_get(v[0]); });
}
CommandAnswer run_secret_delete(const CommandRequest& r, CommandHost&) {
  return with_strings<1>(r, {"name"}, [](auto& v) { return secret_delete(v[0]); });
}
CommandAnswer run_print_webview(const CommandRequest&, CommandHost& host) { return print_webview(host); }
CommandAnswer run_oauth_listen(const CommandRequest&, CommandHost& host) { return oauth_listen(host); }

CommandAnswer run_write_file_at(const CommandRequest& r, CommandHost&) {
  const auto header = readable_header(r, "x-path");
  if (!header) return CommandAnswer::failure("Missing file path");
  const std::string path = urlencoding_decode(*header);
  // The ending is tested on the decoded path, the same string that is written to: "a%2Epdf" is
  // judged as "a.pdf".
  if (!ends_with_lower(path, ".diary") && !ends_with_lower(path, ".pdf")) {
    return CommandAnswer::failure("Only .diary and .pdf files can be written.");
  }
  const auto* body = std::get_if<RawBody>(&r.args);
  if (!body) return CommandAnswer::failure("Expected raw file bytes");
  return write_file_at(path, *body);
}

CommandAnswer run_write_update_backup(const CommandRequest& r, CommandHost& host) {
  const auto stamp = readable_header(r, "x-stamp");
  if (!stamp) return CommandAnswer::failure("Missing backup stamp");
  const auto name = readable_header(r, "x-name");
  if (!name) return CommandAnswer::failure("Missing backup name");
  // The body itself refuses a JSON payload, after making the folder.
  return write_update_backup(urlencoding_decode(*stamp), urlencoding_decode(*name), std::get_if<RawBody>(&r.args),
                             host);
}

// The keyring's commands also have a form that starts the library's async
// call and answers from its callback.
using AsyncHandler = void (*)(const CommandRequest&, Finish);

// The finish goes down exactly one path: a refusal answers at once, before any library call
// starts, otherwise the body takes it over. The values die when this function returns, so a body
// must not keep references to them for its callback.
template <std::size_t N, typename Body>
void with_strings_async(const CommandRequest& request, const std::array<std::string_view, N>& keys, Finish finish,
                        Body body) {
  std::array<std::string, N> values;
  if (auto refused = take_string_args(request, keys, values)) return finish(*refused);
  body(values, std::move(finish));
}

void start_secret_set(const CommandRequest& r, Finish f) {
  with_strings_async<2>(r, {"name", "value"}, std::move(f),
                        [](auto& v, Finish f) { secret_set_async(v[0], v[1], std::move(f)); });
}
void start_secret_get(const CommandRequest& r, Finish f) {
  with_strings_async<1>(r, {"name"}, std::move(f), [](auto& v, Finish f) { secret_get_async(v[0], std::move(f)); });
}
void start_secret_delete(const CommandRequest& r, Finish f) {
  with_strings_async<1>(r, {"name"}, std::move(f), [](auto& v, Finish f) { secret_delete_async(v[0], std::move(f)); });
}

// Where a body runs: a worker thread for the disk, the main loop for the
// few that only hand work to it (printing, starting the sign-in listener).
enum class Runs { Worker, MainLoop, Async };

// An entry marked Async must also set start, which start_command uses without a check. It still
// needs run, because dispatch_command calls that for every entry whatever its runs says.
struct Entry {
  std::string_view name;
  Handler run;
  Runs runs = Runs::Worker;
  AsyncHandler start = nullptr;
};

constexpr Entry kTable[] = {
    {"read_diary", run_read_diary},
    {"list_diaries", run_list_diaries},
    {"remove_diary", run_remove_diary},
    {"write_file_at", run_write_file_at},
    {"folder_bookmark_create", run_folder_bookmark_create},
    {"folder_bookmark_open", run_folder_bookmark_open},
    {"print_webview", run_print_webview, Runs::MainLoop},
    {"create_shortcut", run_create_shortcut},
    {"secret_set", run_secret_set, Runs::Async, start_secret_set},
    {"secret_get", run_secret_get, Runs::Async, start_secret_get},
    {"secret_delete", run_secret_delete, Runs::Async, start_secret_delete},
    {"oauth_listen", run_oauth_listen, Runs::MainLoop},
    {"write_update_backup", run_write_update_backup},
};

// The pointer leads into the static table, so a closure may keep it while its call waits or runs
// on a worker.
const Entry* find_entry(std::string_view name) {
  for (const auto& entry : kTable) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Folder paths from the system may hold bytes that are not UTF-8; the
// answer must still be JSON text. A plain text answer was checked by its
// body, which refuses a file that is not UTF-8 with its own sentence.
CommandAnswer as_json_text(CommandAnswer answer) {
  if (answer.plain_text) return answer;
  // The JSON library's dump throws on invalid UTF-8 by default, so such a string is replaced by
  // its lossy form before it is encoded.
  if (answer.value.is_string() && !is_utf8(answer.value.get_ref<const std::string&>())) {
    answer.value = utf8_lossy(answer.value.get_ref<const std::string&>());
  }
  return answer;
}

// The text conversion sits inside the try as well, so an exception from it also becomes an answer.
// Async entries started through start_command do not pass through here.
CommandAnswer run_entry(const Entry& entry, const CommandRequest& request, CommandHost& host) {
  // A stray exception from a body must still answer the call once.
  try {
    return as_json_text(entry.run(request, host));
  } catch (const std::exception&) {
    return CommandAnswer::failure("internal error");
  }
}

std::string file_key(const std::string& path) {
  // An empty key means no ordering. A path holding a NUL gets none, since c_str() would end at the
  // NUL and give it the key of a different, shorter path.
  if (path.empty() || path.find('\0') != std::string::npos) return "";
  // Works on the text of the path without reading the disk, so different spellings meet in one
  // key: "/d//a.diary" and "/d/./a.diary" both become "file:/d/a.diary".
  GCharPtr canonical(g_canonicalize_filename(path.c_str(), nullptr));
  return "file:" + std::string(canonical.get());
}

// Raw bytes, a missing key and a value that is not a string all give "". This only serves the
// order key; the handler decodes the arguments again and decides on refusals itself.
std::string string_arg(const CommandRequest& request, const char* key) {
  const Json* args = std::get_if<Json>(&request.args);
  if (!args || !args->is_object()) return "";
  auto it = args->find(key);
  return it != args->end() && it->is_string() ? it->get<std::string>() : "";
}

// Calls on one file, or on one secret, must keep the order they came in: a
// later write must not land first, a read must see the write before it.
// The key is nothing when it comes with the body (the JSON arguments).
std::optional<std::string> order_key_before_body(const CommandRequest& request) {
  const std::string& name = request.name;
  if (name == "write_file_at") {
    const auto header = readable_header(request, "x-path");
    return header ? file_key(urlencoding_decode(*header)) : "";
  }
  // A fixed key lines up all calls of this command, whatever their headers say.
  if (name == "write_update_backup") return "update-backup";
  if (name == "create_shortcut") return "shortcut";
  if (name == "read_diary" || name == "remove_diary" || name.rfind("secret_", 0) == 0) return std::nullopt;
  return "";
}

// Reads and writes must arrive at the same text to be ordered together: dir "/d" with name
// "a.diary" gives "file:/d/a.diary", just as the x-path header "/d/a.diary" does for a write.
std::string order_key(const CommandRequest& request) {
  if (auto known = order_key_before_body(request)) return *known;
  const std::string& name = request.name;
  if (name == "read_diary" || name == "remove_diary") {
    const std::string dir = string_arg(request, "dir");
    const std::string file = string_arg(request, "name");
    return dir.empty() || file.empty() ? "" : file_key(dir + "/" + file);
  }
  // Only names starting with "secret_" get this far; set, get and delete of one name share a key.
  return "secret:" + string_arg(request, "name");
}

}  // namespace

// Blocks the caller until the body ends and applies no ordering, even for entries marked Worker or
// Async.
std::optional<CommandAnswer> dispatch_command(const CommandRequest& request, CommandHost& host) {
  const Entry* entry = find_entry(request.name);
  if (!entry) return std::nullopt;
  return run_entry(*entry, request, host);
}

CommandPlace take_command_place(const CommandRequest& request, CommandRunner& runner) {
  // Without this check an unknown name such as "secret_x" would match the prefix test and hold up
  // later keyed calls.
  if (!find_entry(request.name)) return {};
  return runner.take_place(order_key_before_body(request));
}

bool start_command(CommandRequest request, CommandHost host, CommandRunner& runner, Finish done, CommandPlace place) {
  const Entry* entry = find_entry(request.name);
  if (!entry) return false;
  // Must come before the request is moved into a closure below.
  std::string key = order_key(request);
  switch (entry->runs) {
    // Here done is called before start_command returns, and the place is dropped unused, which
    // lets the calls behind it go on.
    case Runs::MainLoop: done(run_entry(*entry, request, host)); break;
    case Runs::Async:
      runner.run_async(
          std::move(key),
          [start = entry->start, request = std::move(request)](Finish finish) {
            // This path bypasses run_entry, so the text conversion is applied to the callback's
            // answer here.
            start(request, [finish](CommandAnswer answer) { finish(as_json_text(std::move(answer))); });
          },
          std::move(done), std::move(place));
      break;
    case Runs::Worker:
      runner.run_blocking(
          std::move(key),
          [entry, request = std::move(request), host = std::move(host)]() mutable {
            CommandAnswer answer = run_entry(*entry, request, host);
            encode_ahead(answer);
            return answer;
          },
          std::move(done), std::move(place));
      break;
  }
  return true;
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace quillet
