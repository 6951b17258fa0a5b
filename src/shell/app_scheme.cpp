// app://localhost/ serves the embedded web build.
#include <random>

#include "config/asset_server.h"
#include "lib/glib_ptr.h"
#include "shell/shell.h"

namespace quillet {
namespace {

// Joins two 32-bit draws into one 64-bit value. The cast comes before the shift because shifting a
// 32-bit value by 32 is undefined. The device is static, so later calls reuse the one already
// opened.
std::uint64_t fresh_nonce() {
  static std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// Ends the request as failed. Each failure carries the same NOT_FOUND code and differs only in its
// message. The request does not take over the error, so it is freed here.
void finish_error(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// WebKit calls this from C code, which an exception must not cross, so a standard exception
// becomes a failed request.
void on_app_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
  auto* shell = static_cast<Shell*>(data);
  try {
    const char* raw_uri = webkit_uri_scheme_request_get_uri(request);
    GUri* parsed = g_uri_parse(raw_uri, G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed) return finish_error(request, "Bad address");
    // Host and path are copied into strings before the unref, since the getters return pointers
    // into the parsed address. An address without a host gives "" and is refused below.
    const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    const std::string path = g_uri_get_path(parsed);  // still percent-encoded
    g_uri_unref(parsed);
    if (host != "localhost") return finish_error(request, "Unknown host");

    auto served = serve_asset(*shell->config->assets, path, std::optional<std::string_view>(shell->config->release_csp),
                              fresh_nonce);
    if (!served) return finish_error(request, "Not found");

    const gsize size = served->bytes.size();
    // g_bytes_new copies the data and the stream holds its own reference, so the body outlives
    // `served` when WebKit reads it after this function returns.
    GBytes* bytes = g_bytes_new(served->bytes.data(), size);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes), adopt);
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)), adopt);
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(response.get(), served->mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (served->policy) soup_message_headers_append(headers, "Content-Security-Policy", served->policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  } catch (const std::exception& e) {
    finish_error(request, e.what());
  }
}

}  // namespace

void register_app_scheme(Shell& shell) {
  webkit_web_context_register_uri_scheme(shell.context.get(), "app", on_app_request, &shell, nullptr);
}

}  // namespace quillet
