#include "updates/program_install.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "lib/os_error.h"
#include "files/replace_file.h"

namespace quillet {
namespace {

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string running_program_path() {
  // Read once: after the program has been replaced, /proc/self/exe names
  // the old file with " (deleted)" appended, not the path to write again.
  static const std::string path = [] {
    std::array<char, 4096> buf{};
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
  }();
  return path;
}

bool can_replace_program(const std::string& program_path) {
  if (program_path.empty()) return false;
  // Creating the sibling needs write and search on the folder; the file
  // itself must be writable too (replace_file_contents refuses otherwise).
  return ::faccessat(AT_FDCWD, folder_of(program_path).c_str(), W_OK | X_OK, AT_EACCESS) == 0 &&
         ::faccessat(AT_FDCWD, program_path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::optional<std::string> install_program_update(const std::string& program_path,
                                                  std::span<const std::uint8_t> package, std::string_view signature,
                                                  const MinisignPublicKey& key) {
  if (auto refused = verify_minisign(package, signature, key)) return refused;
  if (package.empty()) return std::string("The downloaded update is empty.");
  if (program_path.empty()) return std::string("The program's own file could not be found.");
  if (const int err = replace_file_contents(program_path, package, FileMode::Required))
    return "Could not replace " + program_path + ": " + os_error_text(err);
  return std::nullopt;
}

}  // namespace quillet
