/*
 * Checks how a notebook title becomes a launcher name and what create_shortcut leaves in the
 * desktop folder. The CreateShortcut tests point a CommandHost at a scratch folder, make the call,
 * then compare the answer and the disk. The answer's value holds the launcher's path on success
 * and an error sentence on failure. Launchers that were written also go through
 * desktop-file-validate, which has to be on the PATH.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "export/launcher_name.h"
#include "export/shortcut.h"
#include "test_support.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

using test_support::read_text;
using test_support::TempFolder;
using test_support::write_text;

CommandHost host_with_desktop(const std::string& desktop) {
  CommandHost host;
  host.desktop_dir = desktop;
  return host;
}

// Gives the tool's exit code, or -1 when the shell was ended by a signal. A missing tool gives the
// shell's 127, so the check fails instead of passing unnoticed. The single quotes hold the blanks
// in the scratch folder's name together, so a path must not contain a single quote itself.
int validate(const std::string& path) {
  const std::string command = "desktop-file-validate '" + path + "' >&2";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LauncherName, KeepsLettersDigitsAndTheFewMarks) {
  // Blanks at the ends are trimmed but a tab is not: it turns into "_". Replacement goes by
  // character, so the four-byte emoji gives one "_". The literal before "5" is split because \x96
  // would otherwise take the 5 in as a further hex digit.
  const std::pair<std::string, std::string> cases[] = {
      {"  Trip: Rome/Paris  ", "Trip_ Rome_Paris"},
      {"\tTabbed", "_Tabbed"},
      {"Caf\xC3\xA9 \xE6\x97\xA5\xE8\xA8\x98 #3 \xD9\xA3", "Caf\xC3\xA9 \xE6\x97\xA5\xE8\xA8\x98 #3 \xD9\xA3"},
      {"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80",
       "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80"},  // vowel signs are Alphabetic
      {"\xE2\x85\xA2 \xC2\xBD", "\xE2\x85\xA2 \xC2\xBD"},                // Nl and No stay
      {"Notes \xF0\x9F\x93\x93 \xE2\x84\x96"
       "5",
       "Notes _ _5"},
      {"...", "___"},
      {"   ", "Notebook"},
      {"", "Notebook"},
      {"a-b_c", "a-b_c"},
      {"line\nbreak\x07", "line_break_"},
  };
  for (const auto& [title, name] : cases) EXPECT_EQ(launcher_name(title), name) << title;
}

TEST(CreateShortcut, WritesAValidExecutableLauncherThatOpensTheNotebook) {
  TempFolder home;
  const std::string desktop = home / "Schreibtisch mit Leerzeichen";  // made on the way
  auto host = host_with_desktop(desktop);
  const auto answer = create_shortcut("3f2a9c-11", "  Trip: Rome/Paris  ", host, false);
  ASSERT_TRUE(answer.ok) << answer.value;
  const std::string path = desktop + "/Trip_ Rome_Paris.desktop";
  EXPECT_EQ(answer.value, path);
  // lstat does not follow links, so a symlink at this path would fail the regular-file check.
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  const std::string text = read_text(path);
  EXPECT_NE(text.find("\nName=Trip_ Rome_Paris\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=xdg-open quillet://open/3f2a9c-11\n"), std::string::npos) << text;
  // The name make install gives the app icon in the hicolor theme.
  EXPECT_NE(text.find("\nIcon=com.quillet.app\n"), std::string::npos) << text;
  EXPECT_EQ(validate(path), 0) << text;
}

TEST(CreateShortcut, NumbersTheNameAroundAFileAFolderAndALink) {
  TempFolder desktop;
  auto host = host_with_desktop(desktop.path());
  write_text(desktop / "Diary.desktop", "someone else's");
  fs::create_directory(desktop / "Diary (2).desktop");
  // exists() answers false for a dangling link, so a search based on it would take "(3)" as free,
  // and writing there would create "nowhere".
  fs::create_symlink(desktop / "nowhere", desktop / "Diary (3).desktop");  // dangling: never followed
  const auto answer = create_shortcut("id-1", "Diary", host, false);
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, desktop / "Diary (4).desktop");
  EXPECT_EQ(read_text(desktop / "Diary.desktop"), "someone else's");
  EXPECT_FALSE(fs::exists(desktop / "nowhere"));
  const std::string text = read_text(desktop / "Diary (4).desktop");
  EXPECT_NE(text.find("\nName=Diary\n"), std::string::npos);  // the name carries no number
  EXPECT_EQ(validate(desktop / "Diary (4).desktop"), 0);
}

TEST(CreateShortcut, AcceptsTheEmptyIdAndTitle) {
  TempFolder desktop;
  auto host = host_with_desktop(desktop.path());
  const auto answer = create_shortcut("", "", host, false);
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, desktop / "Notebook.desktop");
  EXPECT_NE(read_text(desktop / "Notebook.desktop").find("\nExec=xdg-open quillet://open/\n"), std::string::npos);
  EXPECT_EQ(validate(desktop / "Notebook.desktop"), 0);
}

TEST(CreateShortcut, RefusesInTheRightOrderAndWritesNothing) {
  TempFolder desktop;
  auto host = host_with_desktop(desktop.path());
  // The id is bad as well, so this answer shows that the store check comes before the id check.
  EXPECT_EQ(create_shortcut("bad id/", "x", host, true).value,
            "Desktop shortcuts are not available in the Mac App Store version.");
  for (const char* id : {"a_b", "a/b", "a b", "\xC3\xA9t\xC3\xA9", "a\"b"}) {
    EXPECT_EQ(create_shortcut(id, "x", host, false).value, "Invalid notebook id") << id;
  }
  EXPECT_TRUE(fs::is_empty(desktop.path()));
  EXPECT_EQ(create_shortcut("a", "x", host_with_desktop(""), false).value, kNoDesktopFolderText);
}

TEST(CreateShortcut, ReportsANameTooLongForTheFileSystem) {
  TempFolder desktop;
  auto host = host_with_desktop(desktop.path());
  // With ".desktop" the name has 308 bytes, over the 255 that common Linux file systems allow. The
  // title is not shortened; the system's error comes back as text.
  const auto answer = create_shortcut("a", std::string(300, 'x'), host, false);
  EXPECT_EQ(answer.value, "Could not create the shortcut: File name too long (os error 36)");
  EXPECT_TRUE(fs::is_empty(desktop.path()));
}

}  // namespace
}  // namespace quillet
