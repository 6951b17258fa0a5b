/*
 * Passes requests straight to dispatch_command on the test's own thread, with no runner in
 * between, and compares the answers with exact values. json_call and raw_call build the two kinds
 * of payload, and call turns the result into an Outcome. A refusal is an ordinary answer whose ok
 * is false, while an unknown name yields no answer. CommandHost carries what a command takes from
 * its surroundings, here the data folder and the print function. Tests of refused writes also
 * check that their TempFolder stayed empty.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "export/print.h"
#include "lib/command_table.h"
#include "test_support.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test_support::bytes_of;
using test_support::read_text;
using test_support::TempFolder;

CommandRequest json_call(std::string name, Json args) { return {std::move(name), std::move(args), {}}; }

CommandRequest raw_call(std::string name, RawBody body, std::map<std::string, std::string> headers = {}) {
  return {std::move(name), std::move(body), std::move(headers)};
}

// What the page's promise would see: the value, or the rejection's string.
struct Outcome {
  // False when no command has the name; ok is then false as well and value holds the not-found
  // text.
  bool found;
  bool ok;
  Json value;
};

// The default host has no data folder and no print function set, which is enough for commands that
// use neither.
Outcome call(const CommandRequest& request, CommandHost host = {}) {
  const auto answer = dispatch_command(request, host);
  if (!answer) return {false, false, Json(command_not_found_text(request.name))};
  return {true, answer->ok, answer->value};
}

// Encodes as JavaScript's encodeURIComponent does: letters, digits and the listed marks stay,
// other bytes become "%" and two hex digits. "/" gives "%2F" and "ö", two bytes in UTF-8, gives
// "%C3%B6".
std::string uri_component(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a byte from 0x80 up could be negative as a plain char, which isalnum does
  // not accept and which would index hex below its start.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high four bits, then the low four: 0x2F gives hex[2], "2", and hex[15], "F".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The label is printed with a failure, since the cases share the same EXPECT lines.
struct RefusalCase {
  const char* label;
  CommandRequest request;
  std::string error;
};

TEST(CommandTable, RefusesBadArgumentsWithTheDecodersTexts) {
  // Arguments are checked in turn and the first bad one ends the call: an empty object is refused
  // for dir, one holding just dir is refused for name. An array has no named members and counts as
  // lacking the key. The last case decodes well and is refused by the command itself, so its text
  // comes without the "invalid args" prefix.
  const RefusalCase cases[] = {
      {"second key missing", json_call("read_diary", {{"dir", "/nonexistent"}}),
       "invalid args `name` for command `read_diary`: command read_diary missing required key name"},
      {"both keys missing names the first", json_call("read_diary", Json::object()),
       "invalid args `dir` for command `read_diary`: command read_diary missing required key dir"},
      {"payload not an object", json_call("remove_diary", Json::array({"/tmp", "a.diary"})),
       "invalid args `dir` for command `remove_diary`: command remove_diary missing required key dir"},
      {"number", json_call("list_diaries", {{"dir", 5}}),
       "invalid args `dir` for command `list_diaries`: invalid type: integer `5`, expected a string"},
      {"negative number", json_call("secret_get", {{"name", -2}}),
       "invalid args `name` for command `secret_get`: invalid type: integer `-2`, expected a string"},
      {"float", json_call("folder_bookmark_open", {{"bookmark", 1.5}}),
       "invalid args `bookmark` for command `folder_bookmark_open`: invalid type: floating point `1.5`, expected a "
       "string"},
      {"large float", json_call("secret_get", {{"name", 1e300}}),
       "invalid args `name` for command `secret_get`: invalid type: floating point `1e300`, expected a string"},
      {"null", json_call("folder_bookmark_create", {{"path", nullptr}}),
       "invalid args `path` for command `folder_bookmark_create`: invalid type: null, expected a string"},
      {"boolean", json_call("create_shortcut", {{"id", true}, {"title", "x"}}),
       "invalid args `id` for command `create_shortcut`: invalid type: boolean `true`, expected a string"},
      {"list", json_call("secret_set", {{"name", "a"}, {"value", Json::array()}}),
       "invalid args `value` for command `secret_set`: invalid type: sequence, expected a string"},
      {"object", json_call("secret_delete", {{"name", Json::object()}}),
       "invalid args `name` for command `secret_delete`: invalid type: map, expected a string"},
      {"bytes for a JSON command", raw_call("secret_set", {1, 2, 3}),
       "invalid args `name` for command `secret_set`: command secret_set expected a value for key name but the IPC "
       "call used a bytes payload"},
      {"body refusal passes bare", json_call("read_diary", {{"dir", "/nonexistent"}, {"name", "a/b.diary"}}),
       "Invalid file name"},
  };
  for (const auto& c : cases) {
    const auto outcome = call(c.request);
    EXPECT_TRUE(outcome.found) << c.label;
    EXPECT_FALSE(outcome.ok) << c.label;
    EXPECT_EQ(outcome.value, Json(c.error)) << c.label;
  }
}

TEST(CommandTable, FindsEachOfTheThirteenNamesAndNothingElse) {
  const char* names[] = {
      "read_diary",           "list_diaries",  "remove_diary",       "write_file_at", "folder_bookmark_create",
      "folder_bookmark_open", "print_webview", "create_shortcut",    "secret_set",    "secret_get",
      "secret_delete",        "oauth_listen",  "write_update_backup"};
  // Looks at found alone: a name counts as known even if its command then refuses the empty
  // payload, as write_file_at does.
  for (const char* name : names) EXPECT_TRUE(call(raw_call(name, {})).found) << name;

  // Names match whole and case by case, so a blank at the end, a letter too many or too few, or
  // the mere start of a name is not enough. The arguments would suit read_diary, so they cannot be
  // the cause.
  for (const char* name : {"Read_diary", "read_diary ", "read_diaryx", "read_diar", "READ_DIARY", "", "oauth"}) {
    const auto outcome = call(json_call(name, {{"dir", "/"}, {"name", "a.diary"}}));
    EXPECT_FALSE(outcome.found) << name;
    EXPECT_EQ(outcome.value, Json("Command " + std::string(name) + " not found"));
  }
}

TEST(CommandTable, IgnoresMembersACommandDoesNotName) {
  TempFolder dir;
  const auto outcome = call(json_call("list_diaries", {{"dir", dir.path()}, {"extra", 7}}));
  ASSERT_TRUE(outcome.ok) << outcome.value;
  EXPECT_EQ(outcome.value, Json::array());
}

TEST(CommandTable, ChecksWriteFileAtHeaderPathAndPayloadInOrder) {
  TempFolder dir;
  const std::string pdf = dir / "Export.pdf";
  // Cases with two faults show the order: header, then extension, then payload. A .txt path with a
  // JSON body is refused for its extension; the JSON body is named only once the path is good. An
  // empty header is present, so it gets as far as the extension check.
  const RefusalCase cases[] = {
      {"no header, empty body", raw_call("write_file_at", {}), "Missing file path"},
      {"no header, JSON body", json_call("write_file_at", {{"x-path", pdf}}), "Missing file path"},
      {"unencoded non-ASCII header counts as missing",
       raw_call("write_file_at", {1}, {{"x-path", dir / "Tagebuch f\xC3\xBCr 2026.diary"}}), "Missing file path"},
      {"control byte counts as missing", raw_call("write_file_at", {1}, {{"x-path", pdf + "\n"}}), "Missing file path"},
      {"txt", raw_call("write_file_at", {1}, {{"x-path", uri_component(dir / "a.txt")}}),
       "Only .diary and .pdf files can be written."},
      {"pdf.txt", raw_call("write_file_at", {1}, {{"x-path", uri_component(dir / "a.pdf.txt")}}),
       "Only .diary and .pdf files can be written."},
      {"txt with a JSON body",
       {"write_file_at", Json::object(), {{"x-path", uri_component(dir / "a.txt")}}},
       "Only .diary and .pdf files can be written."},
      {"empty header", raw_call("write_file_at", {1}, {{"x-path", ""}}), "Only .diary and .pdf files can be written."},
      {"JSON body",
       {"write_file_at", Json::object({{"a", 1}}), {{"x-path", uri_component(pdf)}}},
       "Expected raw file bytes"},
  };
  for (const auto& c : cases) {
    const auto outcome = call(c.request);
    EXPECT_FALSE(outcome.ok) << c.label;
    EXPECT_EQ(outcome.value, Json(c.error)) << c.label;
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CommandTable, WritesTheDecodedPathWithAnyCaseOfTheExtension) {
  TempFolder dir;
  RawBody every_byte;
  // Sixteen rounds of the values 0 to 255, so NUL, newlines and bytes that are not UTF-8 must all
  // reach the file unchanged.
  for (int i = 0; i < 4096; ++i) every_byte.push_back(static_cast<std::uint8_t>(i % 256));
  const std::string path = dir / "Reise nach K\xC3\xB6ln.PDF";
  const auto outcome = call(raw_call("write_file_at", every_byte, {{"x-path", uri_component(path)}}));
  ASSERT_TRUE(outcome.ok) << outcome.value;
  EXPECT_TRUE(outcome.value.is_null());
  EXPECT_EQ(bytes_of(read_text(path)), every_byte);
}

TEST(CommandTable, WritesBadBytesOfThePathAsReplacementCharacters) {
  TempFolder dir;
  // "%2F" decodes to "/" and "%FF" to a byte that cannot occur in UTF-8. The file's name gets
  // U+FFFD in its place, the bytes EF BF BD.
  const auto outcome = call(raw_call("write_file_at", {1}, {{"x-path", uri_component(dir.path()) + "%2Fx%FF.diary"}}));
  ASSERT_TRUE(outcome.ok) << outcome.value;
  EXPECT_TRUE(fs::exists(dir / "x\xEF\xBF\xBD.diary"));

  // The error text shows the path decoded and with the replacement made, not as the header spelled
  // it.
  const auto refused = call(raw_call("write_file_at", {1}, {{"x-path", "%2Fno%20such%2F%FF.pdf"}}));
  EXPECT_EQ(refused.value, Json("Could not write /no such/\xEF\xBF\xBD.pdf: No such file or directory (os error 2)"));
}

TEST(CommandTable, RefusesANulInThePathBeforeTouchingAnything) {
  TempFolder dir;
  const auto outcome = call(raw_call("write_file_at", {1}, {{"x-path", uri_component(dir.path()) + "%2Fv%00.pdf"}}));
  // The NUL is added as a string of length one, because a plain literal would end at it. The text
  // keeps the whole path, NUL included.
  EXPECT_EQ(outcome.value, Json("Could not write " + dir.path() + "/v" + std::string(1, '\0') +
                                ".pdf: file name contained an "
                                "unexpected NUL byte"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CommandTable, ChecksUpdateBackupHeadersBeforeTheBody) {
  TempFolder dir;
  CommandHost host;
  host.app_data_dir = dir.path();
  // The stamp is checked before the name: with neither header, or with the name alone, the stamp
  // is what is missing.
  EXPECT_EQ(call(raw_call("write_update_backup", {}), host).value, Json("Missing backup stamp"));
  EXPECT_EQ(call(raw_call("write_update_backup", {}, {{"x-name", "a"}}), host).value, Json("Missing backup stamp"));
  EXPECT_EQ(call(raw_call("write_update_backup", {}, {{"x-stamp", "s"}}), host).value, Json("Missing backup name"));
  EXPECT_EQ(call(raw_call("write_update_backup", {}, {{"x-stamp", "s\xC3\xA9"}, {"x-name", "a"}}), host).value,
            Json("Missing backup stamp"));
  // Calls refused for a header must not have made the backup folder yet.
  EXPECT_TRUE(fs::is_empty(dir.path()));

  // A JSON body is refused after the folder was made, which stays.
  const auto outcome =
      call({"write_update_backup", Json::object(), {{"x-stamp", "20261214T180509-from-1.0.9"}, {"x-name", "n"}}}, host);
  EXPECT_EQ(outcome.value, Json("Expected raw file bytes"));
  // is_empty throws for a path that does not exist, so this also proves that the folder was made.
  EXPECT_TRUE(fs::is_empty(dir / "update-backups/20261214T180509-from-1.0.9"));
}

TEST(CommandTable, AnswersJsonTextForAFolderWhoseNameIsNotUtf8) {
  TempFolder dir;
  CommandHost host;
  host.app_data_dir = dir / "data\xFF";
  const auto outcome = call(raw_call("write_update_backup", {'{', '}'}, {{"x-stamp", "s"}, {"x-name", "n"}}), host);
  ASSERT_TRUE(outcome.ok) << outcome.value;
  // The answer names the stamp's folder, not the file in it, and shows the bad byte as U+FFFD
  // because JSON text has to be UTF-8.
  EXPECT_EQ(outcome.value, Json(dir / "data\xEF\xBF\xBD/update-backups/s"));
  // dump throws on a string that is not valid UTF-8, so a raw 0xFF in the answer would fail here.
  EXPECT_NO_THROW(outcome.value.dump());
  // On disk the folder keeps its real byte; just the answer is altered. The file got ".diary"
  // added to the name "n".
  EXPECT_TRUE(fs::exists(dir / "data\xFF/update-backups/s/n.diary"));
}

TEST(CommandTable, HandsPrintToTheCallingWindow) {
  int prints = 0;
  CommandHost host;
  // An empty optional means that printing was started; a string is the text of a refusal.
  host.print_calling_view = [&]() -> std::optional<std::string> {
    ++prints;
    return std::nullopt;
  };
  const auto printed = call(json_call("print_webview", Json::object()), host);
  EXPECT_TRUE(printed.ok);
  EXPECT_TRUE(printed.value.is_null());
  EXPECT_EQ(prints, 1);

  host.print_calling_view = [] { return std::optional<std::string>("The window has no page to print."); };
  EXPECT_EQ(call(json_call("print_webview", Json::object()), host).value, Json("The window has no page to print."));
  // With the default host there is no function to call, and the command answers a fixed text
  // instead.
  EXPECT_EQ(call(json_call("print_webview", Json::object())).value, Json(kNoPrintText));
}

TEST(CommandTable, AnswersFolderBookmarksAsAnUnsandboxedBuild) {
  // The folder does not exist, yet the call succeeds, so an ok here says nothing about the path.
  const auto created = call(json_call("folder_bookmark_create", {{"path", "/no/such/folder"}}));
  EXPECT_TRUE(created.ok);
  EXPECT_EQ(created.value, Json(""));
  const auto opened = call(json_call("folder_bookmark_open", {{"bookmark", "AAAA"}}));
  EXPECT_TRUE(opened.ok);
  EXPECT_TRUE(opened.value.is_null());
}

}  // namespace
}  // namespace quillet
