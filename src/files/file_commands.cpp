#include "files/file_commands.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/os_error.h"
#include "files/replace_file.h"
#include "lib/utf8_check.h"
#include "lib/glib_ptr.h"
#include "lib/percent_decode.h"

namespace quillet {
namespace {

std::string join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

using DirectoryListing = GOwned<DIR, ::closedir>;

// A file of hundreds of MiB read into fresh memory costs one page fault per
// 4 KiB page; huge pages, where the system grants them, take 512 times
// fewer. Only a hint: the reading is the same without it.
void advise_large(char* data, std::size_t size) {
  constexpr std::size_t kHuge = 2u * 1024 * 1024;
  if (size < 4 * kHuge) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

bool plain_diary_name(std::string_view name) {
  if (name.empty() || name.size() > MAX_DIARY_NAME_BYTES) return false;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  if (name.find("..") != std::string_view::npos) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  // No character outside ASCII lower-cases to one of ".diary", so comparing
  // the last six bytes ASCII-blind equals the full Unicode lower-casing.
  constexpr std::string_view ending = ".diary";
  if (name.size() < ending.size()) return false;
  const auto tail = name.substr(name.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

std::optional<std::string> folder_path(const std::string& dir) {
  if (dir.empty() || dir.find('\0') != std::string::npos) return std::nullopt;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return dir;
}

CommandAnswer read_diary(const std::string& dir, const std::string& name) {
  if (!plain_diary_name(name)) return CommandAnswer::failure("Invalid file name");
  const auto folder = folder_path(dir);
  if (!folder) return CommandAnswer::failure(std::string(kFolderMissingText));
  const std::string path = join(*folder, name);
  auto could_not_read = [&](const std::string& why) {
    return CommandAnswer::failure("Could not read " + name + ": " + why);
  };

  // The size is judged from the status first, so a file past the limit is
  // refused as too large whether or not it could be opened.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return could_not_read(os_error_text(errno));
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > MAX_DIARY_BYTES) {
    return CommandAnswer::failure(name + " is too large to restore.");
  }

  // Non-blocking, so a FIFO or a device under a ".diary" name cannot hold
  // the window; the checks then look at what was opened, not at the name.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return could_not_read(os_error_text(errno));
  if (::fstat(fd.get(), &st) != 0) return could_not_read(os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return could_not_read(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return could_not_read("not a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > MAX_DIARY_BYTES) {
    return CommandAnswer::failure(name + " is too large to restore.");
  }

  // Never read past the limit: one byte more tells a file that grew since.
  // The status gave the size, so the text is read into place once; only a
  // file that grew meanwhile makes it grow (doubling a text of 200 MiB just
  // to see the end would copy all of it).
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  advise_large(text.data(), text.capacity());
  text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  const std::size_t cap = static_cast<std::size_t>(MAX_DIARY_BYTES) + 1;
  for (;;) {
    if (got == text.size()) {
      if (text.size() >= cap) break;
      char probe[4096];
      const ssize_t n = ::read(fd.get(), probe, std::min(sizeof probe, cap - got));
      if (n < 0) {
        if (errno == EINTR) continue;
        return could_not_read(os_error_text(errno));
      }
      if (n == 0) break;
      text.append(probe, static_cast<std::size_t>(n));
      got += static_cast<std::size_t>(n);
      continue;
    }
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return could_not_read(os_error_text(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  if (got > MAX_DIARY_BYTES) return CommandAnswer::failure(name + " is too large to restore.");
  if (!is_utf8(text)) return could_not_read("stream did not contain valid UTF-8");
  return CommandAnswer::text(std::move(text));
}

CommandAnswer list_diaries(const std::string& dir) {
  const auto folder = folder_path(dir);
  if (!folder) return CommandAnswer::failure(std::string(kFolderMissingText));
  DirectoryListing listing(::opendir(folder->c_str()));
  if (!listing.get()) return CommandAnswer::failure("Could not read the folder: " + os_error_text(errno));
  const int dfd = ::dirfd(listing.get());

  nlohmann::json entries = nlohmann::json::array();
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    const std::string name = utf8_lossy(raw);
    // The name rule comes first, so foreign files cost no status read.
    if (!plain_diary_name(name)) continue;
    struct stat st {};
    if (::fstatat(dfd, raw.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode)) continue;
    const std::uint64_t seconds = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec);
    entries.push_back(nlohmann::json::array({name, seconds}));
  }
  return CommandAnswer::success(std::move(entries));
}

CommandAnswer remove_diary(const std::string& dir, const std::string& name) {
  if (!plain_diary_name(name)) return CommandAnswer::failure("Invalid file name");
  const auto folder = folder_path(dir);
  if (!folder) return CommandAnswer::failure(std::string(kFolderMissingText));
  // unlink removes a link itself and refuses a directory (EISDIR on Linux).
  if (::unlink(join(*folder, name).c_str()) != 0 && errno != ENOENT) {
    return CommandAnswer::failure("Could not remove " + name + ": " + os_error_text(errno));
  }
  return CommandAnswer::success(nullptr);
}

CommandAnswer write_file_at(const std::string& path, const RawBody& bytes) {
  if (path.find('\0') != std::string::npos) {
    return CommandAnswer::failure("Could not write " + path + ": file name contained an unexpected NUL byte");
  }
  if (const int err = replace_file_contents(path, bytes)) {
    return CommandAnswer::failure("Could not write " + path + ": " + os_error_text(err));
  }
  return CommandAnswer::success(nullptr);
}

}  // namespace quillet
