// ipc://localhost/<name>: the page's calls to native code. The caller is
// checked (origin app://localhost, the window "main") before anything runs,
// and every call is answered exactly once. The body is read on a worker
// thread and the command runs off the main loop, so the window keeps
// drawing and taking keys while a call sends hundreds of MiB or waits on
// the disk or the keyring.
#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "lib/command_table.h"
#include "lib/percent_decode.h"
#include "lib/request_body.h"
#include "lib/glib_ptr.h"
#include "shell/shell.h"

namespace quillet {
namespace {

constexpr const char* kAllowedOrigin = "app://localhost";
constexpr gsize kMaxBody = 512u * 1024u * 1024u;

void respond(WebKitURISchemeRequest* request, int status, std::shared_ptr<const std::string> text,
             const char* type = "application/json") {
  // The bytes stay in the answer's own string (a read answer may be
  // hundreds of MiB): no copy on the main loop.
  const std::string& body = *text;
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body.data(), body.size(), [](gpointer held) { delete static_cast<std::shared_ptr<const std::string>*>(held); },
      new std::shared_ptr<const std::string>(std::move(text))));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()), adopt);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())), adopt);
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page's call layer reads the type to tell a plain text from JSON.
  soup_message_headers_replace(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAllowedOrigin);
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_answer(WebKitURISchemeRequest* request, const CommandAnswer& answer) {
  respond(request, answer.ok ? 200 : 400, encoded_answer(answer), answer_content_type(answer));
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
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
    Responder answer = [held, answered](const CommandAnswer& answer) {
      if (std::exchange(*answered, true)) return;  // one answer per call
      respond_answer(held.get(), answer);
    };
    // A refused caller's body is never read.
    if (!local) return route_page_call(*shell, std::move(call), false, answer);
    // The call keeps its order from here: a large body that takes long to
    // read is not overtaken by a small one sent after it.
    auto place = std::make_shared<CommandPlace>(take_command_place(call, shell->commands));
    GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request), adopt);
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
