// What the window is answered for a request to app://localhost/<path>.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/asset_table.h"
#include "config/csp.h"

namespace quillet {

struct ServedAsset {
  std::string path;  // the table key that answered
  std::string bytes;
  std::string mime;
  std::optional<std::string> policy;  // the Content-Security-Policy header
};

/// The table key a request path resolves to: one trailing "/" dropped,
/// percent-decoded (invalid UTF-8 becomes U+FFFD), "" meaning index.html,
/// then the path, path + ".html", path + "/index.html", and last
/// "/index.html". Nothing when even the start page is missing.
std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view request_path);

/// Serves a request: the resolved entry, its MIME type, and for .html pages
/// the policy with the page's hashes (and nonces, where it has placeholders)
/// when `release_policy` is set.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path,
                                       std::optional<std::string_view> release_policy, const NonceSource& nonce);

/// MIME type by file ending; module scripts need text/javascript.
std::string mime_type_for(std::string_view path);

}  // namespace quillet
