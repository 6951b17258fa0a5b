// ipc://localhost/<name>: the page's calls to native code. The caller is
// checked (origin app://localhost, the window "main") before anything runs,
// and every call is answered exactly once. The body is read on a worker
// thread and the command runs off the main loop, so the window keeps
// drawing and taking keys while a call sends hundreds of MiB or waits on
// the disk or the keyring.
#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "lib/command_table.h"
#include "lib/part_transfer.h"
#include "lib/percent_decode.h"
#include "lib/request_body.h"
#include "lib/glib_ptr.h"
#include "shell/shell.h"

namespace quillet {
namespace {

constexpr const char* kAllowedOrigin = "app://localhost";
constexpr gsize kMaxBody = 512u * 1024u * 1024u;

/// Where the sent bytes lie in the answer's text, and the part headers that
/// go with them when the answer goes in parts.
struct Slice {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::string download;
  std::string part;
};

void respond(WebKitURISchemeRequest* request, int status, std::shared_ptr<const std::string> text,
             const char* type = "application/json", std::optional<Slice> slice = std::nullopt) {
  // The bytes stay in the answer's own string (a read answer may be
  // hundreds of MiB): no copy on the main loop, for a part neither.
  const std::string& body = *text;
  const std::size_t offset = slice ? slice->offset : 0;
  const std::size_t length = slice ? slice->length : body.size();
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body.data() + offset, length,
      [](gpointer held) { delete static_cast<std::shared_ptr<const std::string>*>(held); },
      new std::shared_ptr<const std::string>(std::move(text))));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()), adopt);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)), adopt);
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page's call layer reads the type to tell a plain text from JSON.
  soup_message_headers_replace(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAllowedOrigin);
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  if (slice && !slice->download.empty()) {
    soup_message_headers_append(headers, kDownloadHeader, slice->download.c_str());
    soup_message_headers_append(headers, kPartHeader, slice->part.c_str());
    soup_message_headers_append(headers, "Access-Control-Expose-Headers",
                                (std::string(kDownloadHeader) + ", " + kPartHeader).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

/// Answers the call; a large answer to a caller that takes parts goes as
/// its first part, the rest held for the caller to fetch.
void respond_answer(WebKitURISchemeRequest* request, const CommandAnswer& answer, PartTransfers* parts = nullptr) {
  auto text = encoded_answer(answer);
  const int status = answer.ok ? 200 : 400;
  const char* type = answer_content_type(answer);
  if (!parts || text->size() <= kTransferPartBytes) return respond(request, status, std::move(text), type);
  const std::size_t count = part_count(text->size());
  std::string token = parts->hold(Download{text, status, type, count});
  respond(request, status, std::move(text), type,
          Slice{0, kTransferPartBytes, std::move(token), "0/" + std::to_string(count)});
}

void fail(WebKitURISchemeRequest* request, const std::string& sentence) {
  respond_answer(request, CommandAnswer::failure(sentence));
}

/// A later part of a held answer.
void respond_download_part(Shell& shell, WebKitURISchemeRequest* request, const std::string& token,
                           const std::optional<std::string>& part_text) {
  const auto number = part_text ? parse_part_number(*part_text) : std::nullopt;
  auto part = number ? shell.transfers.part(token, number->index) : std::nullopt;
  if (!part) return fail(request, kTransferBrokenText);
  respond(request, part->download.status, part->download.body, part->download.type.c_str(),
          Slice{part->offset, part->length, token, *part_text});
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

/// One part of a body that comes in parts. The call takes its place in the
/// order with its first part and runs with its last; until then each part
/// is answered null once its bytes are in, and the page sends the next.
void take_upload_part(Shell& shell, const std::string& id, CommandRequest call, GInputStream* body,
                      const Responder& answer) {
  const auto number = parse_part_number(call.header(kPartHeader).value_or(""));
  if (!number) return answer(CommandAnswer::failure(kTransferBrokenText));
  const PartNumber part = *number;
  CommandPlace place;
  if (part.index == 0) place = take_command_place(call, shell.commands);
  if (!shell.transfers.arrive(id, part, std::move(call), std::move(place)))
    return answer(CommandAnswer::failure(kTransferBrokenText));
  Shell* held = &shell;
  read_body_on_worker(body, kMaxBody, [held, id, part, answer](BodyRead read) noexcept {
    try {
      if (read.error) {
        held->transfers.drop(id);
        return answer(CommandAnswer::failure(*read.error));
      }
      auto taken = held->transfers.take(id, part, std::move(read.bytes), kMaxBody);
      if (taken.error) return answer(CommandAnswer::failure(*taken.error));
      if (!taken.finished) return answer(CommandAnswer::success(nullptr));
      Upload& upload = *taken.finished;
      set_args_from_body(upload.call, std::move(upload.bytes));
      route_page_call(*held, std::move(upload.call), true, answer, std::move(upload.place));
    } catch (const std::exception& e) {
      held->transfers.drop(id);
      answer(CommandAnswer::failure(e.what()));
    }
  });
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
  auto* shell = static_cast<Shell*>(data);
  try {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const std::string path = webkit_uri_scheme_request_get_path(request);
    const std::string name = urlencoding_decode(path.empty() ? path : path.substr(1));
    SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);

    if (method && g_ascii_strcasecmp(method, "OPTIONS") == 0)
      return respond(request, 204, std::make_shared<const std::string>());

    const char* origin = in ? soup_message_headers_get_one(in, "Origin") : nullptr;
    const bool local = webkit_uri_scheme_request_get_web_view(request) == shell->view && origin &&
                       std::string_view(origin) == kAllowedOrigin;

    CommandRequest call;
    call.name = name;
    if (in) {
      soup_message_headers_foreach(
          in,
          [](const char* key, const char* value, gpointer user) {
            static_cast<CommandRequest*>(user)->headers[lower(key)] = value;
          },
          &call);
    }
    GObjectPtr<WebKitURISchemeRequest> held(request, ref);
    auto answered = std::make_shared<bool>(false);
    // A large answer goes in parts only to the page's own call layer, which asks for them.
    PartTransfers* parts = local && call.header(kAcceptPartsHeader) ? &shell->transfers : nullptr;
    Responder answer = [held, answered, parts](const CommandAnswer& answer) {
      if (std::exchange(*answered, true)) return;  // one answer per call
      respond_answer(held.get(), answer, parts);
    };
    // A refused caller's body is never read.
    if (!local) return route_page_call(*shell, std::move(call), false, answer);
    if (const auto token = call.header(kDownloadHeader))
      return respond_download_part(*shell, request, *token, call.header(kPartHeader));
    GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request), adopt);
    if (const auto upload = call.header(kUploadHeader))
      return take_upload_part(*shell, *upload, std::move(call), body.get(), answer);
    // The call keeps its order from here: a large body that takes long to
    // read is not overtaken by a small one sent after it.
    auto place = std::make_shared<CommandPlace>(take_command_place(call, shell->commands));
    read_body_on_worker(body.get(), kMaxBody,
                        [shell, call = std::move(call), answer, place](BodyRead read) mutable noexcept {
                          try {
                            // A body that broke off is a failed call: handing on what came would
                            // let a write replace a good file with a cut one. Its place goes with
                            // it, so the calls behind it go on.
                            if (read.error) {
                              *place = CommandPlace();
                              return answer(CommandAnswer::failure(*read.error));
                            }
                            set_args_from_body(call, std::move(read.bytes));
                            route_page_call(*shell, std::move(call), true, answer, std::move(*place));
                          } catch (const std::exception& e) {
                            // Given up here, on the main loop, not whenever the read's task is freed.
                            *place = CommandPlace();
                            answer(CommandAnswer::failure(e.what()));
                          }
                        });
  } catch (const std::exception& e) {
    respond_answer(request, CommandAnswer::failure(e.what()));
  }
}

}  // namespace

void register_ipc_scheme(Shell& shell) {
  webkit_web_context_register_uri_scheme(shell.context.get(), "ipc", on_ipc_request, &shell, nullptr);
}

}  // namespace quillet
