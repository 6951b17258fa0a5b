// The update test executable's web assets, read from a folder when it
// starts instead of being compiled in: the real app's build by default, or
// a test page's build (QUILLET_TEST_ASSET_DIR). The CSP hashes are made the
// same way as for the embedded table.
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/asset_table.h"

namespace quillet {
namespace {

std::string script_hash(const std::vector<unsigned char>& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, bytes.data(), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  // The single quotes are part of the CSP source expression, not decoration.
  std::string out = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return out;
}

// Owns the bytes and strings that the table refers to. The entries carry pointers into data, and
// hash_views refers to hashes, so this object must outlive each use of the table and its vectors
// must not change after construction.
struct FolderTable {
  std::vector<std::string> paths;
  std::vector<std::vector<unsigned char>> data;
  std::vector<AssetEntry> entries;
  std::vector<std::string> hashes;
  std::vector<std::string_view> hash_views;
  AssetTable table;

  explicit FolderTable(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) files.push_back(e.path());
    for (const auto& f : files) paths.push_back("/" + fs::relative(f, root).generic_string());
    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted instead of the paths themselves, so files[i] and paths[i] stay a pair
    // while the files are read in path order.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return paths[a] < paths[b]; });
    std::vector<std::string> sorted;
    for (std::size_t i : order) {
      std::ifstream in(files[i], std::ios::binary);
      data.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      sorted.push_back(paths[i]);
      const auto& p = sorted.back();
      if (p.ends_with(".js") || p.ends_with(".mjs")) hashes.push_back(script_hash(data.back()));
    }
    // data was filled in this same sorted order, so from here paths[i] and data[i] describe the
    // same file.
    paths = std::move(sorted);
    for (std::size_t i = 0; i < paths.size(); ++i) entries.push_back({paths[i], data[i].data(), data[i].size()});
    // The views are taken only once hashes has stopped growing, since a reallocation could leave
    // them dangling.
    for (const auto& h : hashes) hash_views.push_back(h);
    table.entries = entries;
    table.script_hashes = hash_views;
  }
};

}  // namespace

const AssetTable& embedded_asset_table() {
  // The folder is read once, on the first call, and the table then lives until the program exits.
  // An unset or empty variable selects QUILLET_WEB_DIST; a folder that does not exist makes the
  // directory iterator throw.
  static const FolderTable folder([] {
    const char* dir = std::getenv("QUILLET_TEST_ASSET_DIR");
    return std::filesystem::path(dir && *dir ? dir : QUILLET_WEB_DIST);
  }());
  return folder.table;
}

}  // namespace quillet
