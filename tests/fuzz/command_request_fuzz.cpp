// A page call as the channel hands it over: a name, headers and a body.
// Decoding the body honours the content type; taking the string arguments
// either yields exactly the sent strings or a sentence naming the key and
// the command; a header the commands read is plain visible ASCII and its
// decoded path is UTF-8; and every answer encodes to JSON text.
#include <fuzzer/FuzzedDataProvider.h>
#include <glib.h>

#include <array>
#include <vector>

#include "fuzz_support.h"
#include "lib/command_request.h"
#include "lib/percent_decode.h"
#include "lib/utf8_check.h"

using namespace quillet;
using Json = nlohmann::json;

namespace {

// The argument keys the table's commands take, as the table lists them.
const std::vector<std::vector<std::string_view>> kArgumentSets = {
    {"dir", "name"}, {"dir"}, {"path"}, {"bookmark"}, {"id", "title"}, {"name", "value"}, {"name"},
};
constexpr std::array<const char*, 7> kNames = {"read_diary", "list_diaries", "write_file_at",      "create_shortcut",
                                               "secret_set", "secret_get",   "write_update_backup"};
constexpr std::array<const char*, 4> kHeaders = {"x-path", "x-stamp", "x-name", "content-type"};
constexpr std::array<const char*, 4> kTypes = {"application/octet-stream", "Application/Octet-Stream; charset=x",
                                               "application/json", "text/plain"};

void check_encodes(const CommandAnswer& answer) {
  const auto text = encoded_answer(answer);
  const Json back = Json::parse(*text, nullptr, false);
  FUZZ_CHECK(!back.is_discarded());
  if (answer.value.is_string() && is_utf8(answer.value.get_ref<const std::string&>())) FUZZ_CHECK(back == answer.value);
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  CommandRequest call;
  call.name = in.ConsumeBool() ? kNames[in.ConsumeIntegralInRange<std::size_t>(0, kNames.size() - 1)]
                               : urlencoding_decode(in.ConsumeRandomLengthString(40));
  const int header_count = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < header_count; ++i) {
    const std::string key =
        in.ConsumeBool() ? kHeaders[in.ConsumeIntegralInRange<std::size_t>(0, 3)] : in.ConsumeRandomLengthString(12);
    call.headers[lower(key)] = in.ConsumeRandomLengthString(80);
  }
  if (in.ConsumeBool()) call.headers["content-type"] = kTypes[in.ConsumeIntegralInRange<std::size_t>(0, 3)];
  const std::vector<std::uint8_t> body = in.ConsumeRemainingBytes<std::uint8_t>();

  // The quick pass over ASCII runs agrees with reading one sequence at a time.
  const std::string_view body_text(reinterpret_cast<const char*>(body.data()), body.size());
  FUZZ_CHECK(is_utf8(body_text) == (utf8_lossy(body_text) == body_text));

  set_args_from_body(call, body);
  const std::string type = lower(call.header("Content-Type").value_or(""));
  if (type.rfind("application/octet-stream", 0) == 0) {
    const auto* raw = std::get_if<RawBody>(&call.args);
    FUZZ_CHECK(raw && *raw == body);
  } else {
    const auto* args = std::get_if<Json>(&call.args);
    FUZZ_CHECK(args && !args->is_discarded());
    const Json direct = Json::parse(body.begin(), body.end(), nullptr, false);
    FUZZ_CHECK(direct.is_discarded() ? *args == Json::object() : *args == direct);
  }

  for (const auto& keys : kArgumentSets) {
    std::vector<std::string> values(keys.size());
    const auto refused = take_string_args(call, keys, values);
    if (refused) {
      FUZZ_CHECK(!refused->ok && refused->value.is_string());
      const std::string& text = refused->value.get_ref<const std::string&>();
      bool names_a_key = false;
      for (auto key : keys)
        names_a_key = names_a_key ||
                      text.rfind("invalid args `" + std::string(key) + "` for command `" + call.name + "`: ", 0) == 0;
      FUZZ_CHECK(names_a_key);
      check_encodes(*refused);
    } else {
      const Json& args = std::get<Json>(call.args);
      for (std::size_t i = 0; i < keys.size(); ++i) FUZZ_CHECK(args.at(std::string(keys[i])) == values[i]);
    }
  }

  for (const char* name : kHeaders) {
    const auto value = readable_header(call, name);
    if (!value) continue;
    for (const char ch : *value) {
      const auto c = static_cast<unsigned char>(ch);
      FUZZ_CHECK(c == '\t' || (c >= 0x20 && c <= 0x7E));
    }
    FUZZ_CHECK(is_utf8(urlencoding_decode(*value)));
  }
  return 0;
}
