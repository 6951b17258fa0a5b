// The web build, embedded in the executable: exact paths to plain bytes, and
// the CSP source expressions of its scripts. The table is generated at build
// time (scripts/gen-asset-table.mjs); nothing here is computed at run time.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct AssetEntry {
  std::string_view path;  // absolute, begins with "/"
  const unsigned char* data;
  std::size_t size;
};

/// Hashes of one page's inline scripts.
struct PageScriptHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;
};

struct AssetTable {
  std::span<const AssetEntry> entries;  // sorted by path
  /// "'sha256-…'" per embedded script, in path order.
  std::span<const std::string_view> script_hashes;
  std::span<const PageScriptHashes> inline_hashes;
  /// The origins this web build's page fetches from besides the shell
  /// (Google's token and API hosts, as its build settings name them); the
  /// policy's "connect-src" lists them.
  std::span<const std::string_view> connect_sources = {};

  /// The bytes of the entry whose key equals `path` exactly.
  std::optional<std::span<const unsigned char>> get(std::string_view path) const;
  /// The script hashes followed by the inline-script hashes kept for `path`.
  std::vector<std::string> hashes_for(std::string_view path) const;
};

/// The table compiled into the quillet executable.
const AssetTable& embedded_asset_table();

}  // namespace quillet
