#include "files/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillet {
namespace {

// The file-creation mask, read without changing it: umask() can only be read
// by setting it, which would race with other threads creating files.
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

// EOPNOTSUPP is also ENOTSUP on Linux.
bool refuses_modes(int err) { return err == EPERM || err == EOPNOTSUPP; }

int write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

int replace_file_contents(const std::string& path, std::span<const std::uint8_t> bytes, FileMode mode_rule) {
  if (path.empty()) return ENOENT;
  if (path.back() == '/') return EISDIR;
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));

  // Writing in place would be refused for a file the user may not write
  // (a read-only copy, another user's file); the rename must not get round
  // that. A link is not asked: it is replaced, never written through.
  struct stat old {};
  const bool had_file = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  if (had_file && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno;

  // A short fixed-length name, so a target name near the system's limit
  // still has room for its temporary sibling.
  std::string temp = dir + (dir.back() == '/' ? "" : "/") + ".quillet-write-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  temp.assign(name.data());

  const mode_t mode = had_file ? old.st_mode & 07777 : 0666 & ~current_umask();

  int err = 0;
  // The temporary file is our own, so a refusal here is the file system's.
  if (::fchmod(fd, mode) != 0 && !(mode_rule == FileMode::WhereAllowed && refuses_modes(errno))) err = errno;
  if (!err) err = write_all(fd, bytes);
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    return err;
  }
  // Make the rename itself durable; a failure here leaves a complete file.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return 0;
}

}  // namespace quillet
