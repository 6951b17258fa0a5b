#include "export/shortcut.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>
#include <glib.h>

#include "config/build_settings.h"
#include "export/launcher_name.h"
#include "lib/os_error.h"

namespace quillet {
namespace {

bool is_valid_notebook_id(const std::string& id) {
  for (const char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Desktop Entry string escaping; the launcher-name rule already keeps
// control characters and backslashes out, this keeps the file sound anyway.
std::string escape_entry_value(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == ' ' && i == 0) out += "\\s";
    else out += c;
  }
  return out;
}

CommandAnswer could_not_create(int err) {
  return CommandAnswer::failure("Could not create the shortcut: " + os_error_text(err));
}

// File managers run a launcher on the Desktop without asking only when it
// is marked trusted; GIO's metadata store may be absent, which is fine.
void mark_trusted(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  g_file_set_attribute_string(file, "metadata::trusted", "true", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  g_object_unref(file);
}

}  // namespace

std::string desktop_entry_text(const std::string& name, const std::string& id) {
  // The id rule admits only ASCII letters, digits and "-", none of which
  // needs quoting in Exec; the title never reaches Exec.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" +
         escape_entry_value(name) +
         "\n"
         "Exec=xdg-open quillet://open/" +
         id +
         "\n"
         "Icon=" +
         kAppIdentifier +
         "\n"
         "Terminal=false\n";
}

CommandAnswer create_shortcut(const std::string& id, const std::string& title, const CommandHost& host,
                              bool sandboxed) {
  if (sandboxed) return CommandAnswer::failure("Desktop shortcuts are not available in the Mac App Store version.");
  if (!is_valid_notebook_id(id)) return CommandAnswer::failure("Invalid notebook id");
  if (host.desktop_dir.empty()) return CommandAnswer::failure(kNoDesktopFolderText);

  const std::string name = launcher_name(title);
  std::string desktop = host.desktop_dir;
  while (desktop.size() > 1 && desktop.back() == '/') desktop.pop_back();
  if (g_mkdir_with_parents(desktop.c_str(), 0777) != 0) return could_not_create(errno);

  // O_EXCL takes the first free name: a file, a folder or a link (even a
  // dangling one) in the way moves on to the next number and is never
  // followed or overwritten.
  std::string path;
  int fd = -1;
  for (unsigned n = 1;; ++n) {
    path = desktop + "/" + name + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + ".desktop";
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
    if (fd >= 0) break;
    if (errno != EEXIST) return could_not_create(errno);
  }

  const std::string text = desktop_entry_text(name, id);
  int err = 0;
  if (::fchmod(fd, 0755) != 0) err = errno;
  std::size_t done = 0;
  while (!err && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno != EINTR) err = errno;
      continue;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !err) err = errno;
  if (err) {
    ::unlink(path.c_str());  // only the file this call created
    return could_not_create(err);
  }
  mark_trusted(path);
  return CommandAnswer::success(path);
}

}  // namespace quillet
