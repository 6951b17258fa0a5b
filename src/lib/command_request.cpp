/*
 * Turns a page's call into arguments and a command's answer into bytes. On the way in, the content
 * type decides whether the body stays raw or is parsed as JSON, and the string arguments are then
 * taken from the parsed form, with a failure answer for the first that does not fit. On the way
 * out, bytes encoded earlier take precedence over the answer's value.
 */
#include "lib/command_request.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quillet {
namespace {

using Json = nlohmann::json;

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 0x7F become where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The JSON reader's word for a value that is not a string.
std::string describe_found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: {
      std::string text = value.dump();
      // The JSON library writes 1e20 as "1e+20"; the sentence shows "1e20".
      if (const auto plus = text.find("e+"); plus != std::string::npos) text.erase(plus + 1, 1);
      if (text.find_first_of(".eE") == std::string::npos && std::isfinite(value.get<double>())) text += ".0";
      return "floating point `" + text + "`";
    }
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "unexpected value";
  }
}

std::string args_prefix(std::string_view key, std::string_view command) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

}  // namespace

std::optional<std::string> CommandRequest::header(std::string_view name) const {
  // Only the asked name is lowered, so a key stored with capitals would never be found.
  auto it = headers.find(lower(std::string(name)));
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<const std::string> encoded_answer(const CommandAnswer& answer) {
  // Must come first: after encode_ahead a plain text's value is null, and asking it for a string
  // would throw.
  if (answer.encoded) return answer.encoded;
  if (answer.plain_text) return std::make_shared<const std::string>(answer.value.get_ref<const std::string&>());
  return std::make_shared<const std::string>(
      answer.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void encode_ahead(CommandAnswer& answer) {
  if (answer.encoded) return;
  if (answer.plain_text) {
    // The string's buffer moves into the shared one, so a large text is not held twice. A JSON
    // answer, further down, keeps its value beside the encoded bytes.
    answer.encoded = std::make_shared<const std::string>(std::move(answer.value.get_ref<std::string&>()));
    answer.value = nullptr;
    return;
  }
  answer.encoded = encoded_answer(answer);
}

const char* answer_content_type(const CommandAnswer& answer) {
  return answer.plain_text ? "text/plain; charset=utf-8" : "application/json";
}

void set_args_from_body(CommandRequest& call, RawBody body) {
  const std::string type = lower(call.header("content-type").value_or(""));
  // A prefix match, so parameters after the type are allowed. A missing content type reads as ""
  // and goes to the JSON branch.
  if (type.rfind("application/octet-stream", 0) == 0) {
    call.args = std::move(body);
    return;
  }
  // The last argument turns exceptions off: bad input gives a discarded value, replaced below.
  // Valid JSON that is no object, such as [1], is kept, and take_string_args then reports a
  // missing key.
  call.args = Json::parse(body.begin(), body.end(), nullptr, false);
  if (std::get<Json>(call.args).is_discarded()) call.args = Json::object();
}

std::optional<CommandAnswer> take_string_args(const CommandRequest& request, std::span<const std::string_view> keys,
                                              std::span<std::string> out) {
  // `out` needs room for each key, as its size is not checked. When a later key fails, the earlier
  // entries are already filled.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto key = keys[i];
    const std::string& command = request.name;
    if (std::holds_alternative<RawBody>(request.args)) {
      return CommandAnswer::failure(args_prefix(key, command) + "command " + command + " expected a value for key " +
                                    std::string(key) + " but the IPC call used a bytes payload");
    }
    const Json& args = std::get<Json>(request.args);
    const auto member = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || member == args.end()) {
      return CommandAnswer::failure(args_prefix(key, command) + "command " + command + " missing required key " +
                                    std::string(key));
    }
    // For {"dir": 5} the sentence ends "invalid type: integer `5`, expected a string"; numbers are
    // not converted.
    if (!member->is_string()) {
      return CommandAnswer::failure(args_prefix(key, command) + "invalid type: " + describe_found(*member) +
                                    ", expected a string");
    }
    out[i] = member->get<std::string>();
  }
  return std::nullopt;
}

std::optional<std::string> readable_header(const CommandRequest& request, std::string_view name) {
  auto value = request.header(name);
  if (!value) return std::nullopt;
  for (const char ch : *value) {
    const auto c = static_cast<unsigned char>(ch);
    // A raw "é" (C3 A9) makes the header count as missing, while "%C3%A9" passes and is returned
    // still encoded. An empty value passes as an empty string.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  }
  return value;
}

}  // namespace quillet
