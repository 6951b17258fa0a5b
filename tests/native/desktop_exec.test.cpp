/*
 * Checks that a program path quoted by quote_exec_arg comes back unchanged from an Exec line.
 * first_argument puts it into a small key file, undoes the layers of escaping in a reader's order
 * with GLib, and hands back the first word for comparison.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "lib/desktop_exec.h"
#include "lib/glib_ptr.h"

namespace quillet {
namespace {

// Reads an Exec line back as a desktop-entry reader does: the key file's
// string unescaping, "%%" as "%", then the shell-like quoting.
std::string first_argument(const std::string& exec) {
  const std::string entry = "[Desktop Entry]\nExec=" + exec + " %u\n";
  GOwned<GKeyFile, g_key_file_unref> file(g_key_file_new());
  EXPECT_TRUE(g_key_file_load_from_data(file.get(), entry.c_str(), entry.size(), G_KEY_FILE_NONE, nullptr));
  GCharPtr value(g_key_file_get_string(file.get(), "Desktop Entry", "Exec", nullptr));
  EXPECT_NE(value.get(), nullptr);
  if (!value.get()) return {};
  std::string line;
  // The character is copied first and a second "%" then skipped, so "100%% sure" becomes "100%
  // sure", while the "%u" at the end stays as it is.
  for (const char* p = value.get(); *p; ++p) {
    line += *p;
    if (p[0] == '%' && p[1] == '%') ++p;
  }
  gchar** argv = nullptr;
  EXPECT_TRUE(g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr));
  std::string first = argv && argv[0] ? argv[0] : "";
  g_strfreev(argv);
  return first;
}

TEST(QuoteExecArg, ReadsBackEveryProgramPath) {
  for (const std::string path : {"/usr/bin/quillet", "/opt/My Apps/quillet", "/home/zoë/bin/quillet",
                                 "/tmp/100% sure/quillet", "/tmp/back\\slash/quillet", "/tmp/\"quoted\"/quillet",
                                 "/tmp/$HOME/quillet", "/tmp/`tick`/quillet", "/tmp/it's/quillet"}) {
    EXPECT_EQ(first_argument(quote_exec_arg(path)), path) << quote_exec_arg(path);
  }
}

}  // namespace
}  // namespace quillet
