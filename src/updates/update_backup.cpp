#include "updates/update_backup.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <vector>

#include <glib.h>

#include "lib/os_error.h"
#include "files/replace_file.h"
#include "lib/utf8_check.h"

namespace quillet {
namespace {

// Whether `path` is a regular file holding exactly `bytes`.
bool same_content(const std::string& path, const RawBody& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) == bytes.size();
  std::vector<std::uint8_t> old(same ? bytes.size() : 0);
  std::size_t got = 0;
  while (same && got < old.size()) {
    const ssize_t n = ::read(fd, old.data() + got, old.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) same = false;
    else got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return same && old == bytes;
}

bool is_regular_no_follow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Two notebooks whose names coincide after safe_component (same mapped
// title, same first six id characters) would share one file; the second
// gets " (2)" and so on, so neither copy is lost. The same bytes again (a
// retried install within the same second) replace their own file; what
// is not a regular file is left to fail the write as the system says.
std::string backup_file_path(const std::string& folder, const std::string& name, const RawBody& bytes) {
  for (unsigned n = 1;; ++n) {
    const std::string path = folder + "/" + name + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".diary";
    if (!is_regular_no_follow(path) || same_content(path, bytes)) return path;
  }
}

}  // namespace

std::string safe_component(std::string_view text) {
  std::string mapped;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                      c == '-' || c == '.' || c == '_';
    mapped += kept ? static_cast<char>(c) : '_';
    // One "_" per code point, however many bytes it takes.
    const gunichar u = g_utf8_get_char_validated(p, end - p);
    p = (c < 0x80 || u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2)) ? p + 1 : g_utf8_next_char(p);
  }
  const auto first = mapped.find_first_not_of(". ");
  if (first == std::string::npos) return "backup";
  const auto last = mapped.find_last_not_of(". ");
  return mapped.substr(first, last - first + 1).substr(0, MAX_SAFE_COMPONENT_CHARS);
}

void prune_backup_folders(const std::string& root, const std::string& keep) {
  DIR* listing = ::opendir(root.c_str());
  if (!listing) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !is_utf8(name)) continue;
    struct stat st {};
    if (::stat((root + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    names.push_back(name);
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end());

  // The newest names stay; the folder just written always stays and then
  // takes one of the places.
  std::vector<std::string> others;
  for (const auto& name : names) {
    if (name != keep) others.push_back(name);
  }
  const bool keeps_current = !keep.empty() && std::find(names.begin(), names.end(), keep) != names.end();
  const std::size_t places = KEPT_BACKUP_FOLDERS - (keeps_current ? 1 : 0);
  if (others.size() <= places) return;
  for (std::size_t i = 0; i < others.size() - places; ++i) {
    std::error_code ignored;
    // remove_all removes a symbolic link itself, never what it points to.
    std::filesystem::remove_all(std::filesystem::path(root) / others[i], ignored);
  }
}

CommandAnswer write_update_backup(const std::string& stamp, const std::string& name, const RawBody* body,
                                  const CommandHost& host) {
  const std::string folder_name = safe_component(stamp);
  const std::string file_name = safe_component(name);
  if (host.app_data_dir.empty()) return CommandAnswer::failure(kNoAppDataFolderText);
  std::string data = host.app_data_dir;
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  const std::string root = data + "/update-backups";
  const std::string folder = root + "/" + folder_name;
  if (g_mkdir_with_parents(folder.c_str(), 0777) != 0) {
    return CommandAnswer::failure("Could not create " + folder + ": " + os_error_text(errno));
  }
  if (!body) return CommandAnswer::failure("Expected raw file bytes");
  const std::string file = backup_file_path(folder, file_name, *body);
  if (const int err = replace_file_contents(file, *body)) {
    return CommandAnswer::failure("Could not write " + file + ": " + os_error_text(err));
  }
  prune_backup_folders(root, folder_name);
  return CommandAnswer::success(folder);
}

}  // namespace quillet
