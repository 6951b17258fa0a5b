/*
 * Answers a page request from the embedded asset table. serve_asset has resolve_asset_key turn the
 * request path into a table key, copies that entry's bytes, takes the MIME type from the key and,
 * for .html keys, lets merge_page_policy build the policy. That last step may also rewrite the
 * copied bytes, so body and policy must come from the same ServedAsset.
 */
#include "config/asset_server.h"

#include <algorithm>
#include <array>
#include <utility>

#include "lib/percent_decode.h"

namespace quillet {
namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

}  // namespace

std::string mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".json", "application/json"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  // Only ASCII letters are folded, so "/LOGO.PNG" is found under ".png". The endings in the table
  // must stay lower case.
  const std::string p = lower(path);
  for (const auto& [ext, type] : kTypes) {
    if (ends_with(p, ext)) return std::string(type);
  }
  return "application/octet-stream";
}

std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view request_path) {
  std::string_view raw = request_path;
  // One slash goes before decoding: "/docs/" looks up "/docs", and "/" becomes empty and so the
  // start page.
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = urlencoding_decode(raw);
  if (path.empty()) path = "index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');
  // The first hit wins. An unknown path ends at "/index.html", and its MIME type is then that of
  // the key, not of the path asked for.
  for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
    if (table.get(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path,
                                       std::optional<std::string_view> release_policy, const NonceSource& nonce) {
  auto key = resolve_asset_key(table, request_path);
  if (!key) return std::nullopt;
  // No check is needed: resolve_asset_key returns only keys that this same table has just found.
  const auto bytes = *table.get(*key);
  ServedAsset out{*key, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mime_type_for(*key),
                  std::nullopt};
  if (release_policy && ends_with(*key, ".html")) {
    // Every hash the table keeps is a script hash; styles have none.
    out.policy = merge_page_policy(*release_policy, out.bytes, table.hashes_for(*key), {}, nonce);
  }
  return out;
}

}  // namespace quillet
