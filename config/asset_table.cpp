/*
 * Finds embedded assets by exact path and gathers the script hashes for a page's policy; asset
 * bytes are handed out as views, not copies.
 */
#include "config/asset_table.h"

#include <algorithm>

namespace quillet {

std::optional<std::span<const unsigned char>> AssetTable::get(std::string_view path) const {
  // The binary search needs `entries` sorted by plain string comparison; out of order, a path that
  // exists can be reported missing.
  auto it = std::lower_bound(entries.begin(), entries.end(), path,
                             [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries.end() || it->path != path) return std::nullopt;
  return std::span<const unsigned char>(it->data, it->size);
}

std::vector<std::string> AssetTable::hashes_for(std::string_view path) const {
  // Every page gets all embedded script hashes, but inline hashes only from the entries under its
  // own path.
  std::vector<std::string> out(script_hashes.begin(), script_hashes.end());
  for (const auto& page : inline_hashes) {
    if (page.path == path) out.insert(out.end(), page.hashes.begin(), page.hashes.end());
  }
  return out;
}

}  // namespace quillet
