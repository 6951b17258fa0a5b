/*
 * Checks how backup copies are named, stored and thinned out. safe_component turns a text into one
 * path component, and write_update_backup uses such names for a stamp folder under update-backups
 * and a .diary file inside it, then answers the folder's path. After a write, older stamp folders
 * are pruned so that three remain. The tests lay out folders by hand, make one or more writes, and
 * compare the sorted listing with what should be left.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "test_support.h"
#include "updates/update_backup.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

using test_support::bytes_of;
using test_support::read_text;
using test_support::TempFolder;
using test_support::write_text;

std::vector<std::string> folder_names(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no fixed order, so they are sorted by byte value to
  // compare with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SafeComponent, MakesOneSafePathComponent) {
  // Dots and blanks at the ends go first, then the text is cut to 80 characters. In the case with
  // 79 letters the text ends in "b", so nothing is trimmed, and the cut then leaves a dot at the
  // end. A text with nothing left becomes "backup".
  const std::pair<std::string, std::string> cases[] = {
      {"20261214T180509-from-1.0.9", "20261214T180509-from-1.0.9"},
      {"a/b:c\\d\"e", "a_b_c_d_e"},
      {"\xC3\x89t\xC3\xA9 2026-3f2a9c", "_t_ 2026-3f2a9c"},  // one "_" per character, not per byte
      {"\xF0\x9F\x93\x93 Notes", "_ Notes"},
      {".hidden-3f2a9c", "hidden-3f2a9c"},
      {"", "backup"},
      {". . ..", "backup"},
      {std::string(100, 'a'), std::string(80, 'a')},
      {std::string(79, 'a') + ". b", std::string(79, 'a') + "."},  // trimmed before the cut
      {"tab\there\n", "tab_here_"},
      {"\xEF\xBF\xBD", "_"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safe_component(in), out) << in;
}

TEST(WriteUpdateBackup, WritesTheFileIntoTheStampFolderAndAnswersTheFolder) {
  TempFolder data;
  CommandHost host;
  host.app_data_dir = data.path();
  const RawBody body = bytes_of("{}");
  const auto answer = write_update_backup("20261214T180509-from-1.0.9", "\xC3\x89t\xC3\xA9 2026-3f2a9c", &body, host);
  ASSERT_TRUE(answer.ok) << answer.value;
  const std::string folder = data / "update-backups/20261214T180509-from-1.0.9";
  EXPECT_EQ(answer.value, folder);
  EXPECT_EQ(read_text(folder + "/_t_ 2026-3f2a9c.diary"), "{}");
}

TEST(WriteUpdateBackup, KeepsTheThreeGreatestNamesAndPlainFiles) {
  TempFolder data;
  CommandHost host;
  host.app_data_dir = data.path();
  const std::string root = data / "update-backups";
  for (const char* stamp : {"20260101T000000-from-1.0.5", "20260201T000000-from-1.0.6", "20260301T000000-from-1.0.7",
                            "20260401T000000-from-1.0.8"}) {
    fs::create_directories(root + "/" + stamp);
    write_text(root + "/" + stamp + "/n-abcdef.diary", "old");
  }
  write_text(root + "/notes.txt", "a plain file");
  // Neither the plain file nor this folder, whose name is not valid UTF-8, takes one of the three
  // places. If it were counted, "bad\xFF" would sort after the stamps and push one of them out.
  fs::create_directory(root + "/bad\xFF");
  const RawBody body = bytes_of("{\"format\":\"quillet-backup\"}");
  ASSERT_TRUE(write_update_backup("20260501T000000-from-1.0.9", "n-abcdef", &body, host).ok);
  EXPECT_EQ(folder_names(root), (std::vector<std::string>{"20260301T000000-from-1.0.7", "20260401T000000-from-1.0.8",
                                                          "20260501T000000-from-1.0.9", "bad\xFF", "notes.txt"}));
}

TEST(WriteUpdateBackup, NeverPrunesTheFolderJustWrittenWhenTheClockWentBack) {
  TempFolder data;
  CommandHost host;
  host.app_data_dir = data.path();
  const std::string root = data / "update-backups";
  // The new stamp sorts below all three of these, so pruning by name alone would remove the backup
  // just made. It keeps its place instead, and the smallest of the others, 20270101, goes.
  for (const char* stamp : {"20270101T000000-from-1.0.7", "20270201T000000-from-1.0.8", "20270301T000000-from-1.0.8"}) {
    fs::create_directories(root + "/" + stamp);
  }
  const RawBody body = bytes_of("{}");
  ASSERT_TRUE(write_update_backup("20260101T000000-from-1.0.9", "n", &body, host).ok);
  EXPECT_EQ(folder_names(root), (std::vector<std::string>{"20260101T000000-from-1.0.9", "20270201T000000-from-1.0.8",
                                                          "20270301T000000-from-1.0.8"}));
}

TEST(WriteUpdateBackup, PrunesALinkItselfAndNotWhatItPointsTo) {
  TempFolder data;
  TempFolder elsewhere;
  write_text(elsewhere / "precious.diary", "keep");
  CommandHost host;
  host.app_data_dir = data.path();
  const std::string root = data / "update-backups";
  fs::create_directories(root);
  // "0-link" sorts first of the five names, so it is pruned together with "1". A removal that
  // followed the link would empty the other folder.
  fs::create_directory_symlink(elsewhere.path(), root + "/0-link");
  for (const char* stamp : {"1", "2", "3"}) fs::create_directories(root + "/" + stamp);
  const RawBody body = bytes_of("{}");
  ASSERT_TRUE(write_update_backup("4", "n", &body, host).ok);
  EXPECT_EQ(folder_names(root), (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_EQ(read_text(elsewhere / "precious.diary"), "keep");
}

TEST(WriteUpdateBackup, KeepsBothCopiesWhenTwoNotebooksShareAName) {
  TempFolder data;
  CommandHost host;
  host.app_data_dir = data.path();
  // The two titles differ only in their first letter, and both clean to "_t_", so the writes below
  // ask for the same file. Different content gets " (2)"; the third write matches the first and
  // adds no "(3)".
  const RawBody first = bytes_of("{\"title\":\"\xC3\x89t\xC3\xA9\"}");
  const RawBody second = bytes_of("{\"title\":\"\xC3\x8At\xC3\xA9\"}");
  ASSERT_TRUE(write_update_backup("s", "_t_-3f2a9c", &first, host).ok);
  ASSERT_TRUE(write_update_backup("s", "_t_-3f2a9c", &second, host).ok);
  ASSERT_TRUE(write_update_backup("s", "_t_-3f2a9c", &first, host).ok);  // a retry replaces its own copy
  EXPECT_EQ(folder_names(data / "update-backups/s"),
            (std::vector<std::string>{"_t_-3f2a9c (2).diary", "_t_-3f2a9c.diary"}));
}

TEST(WriteUpdateBackup, ReportsFoldersAndFilesThatCannotBeMade) {
  TempFolder data;
  CommandHost host;
  const RawBody body = bytes_of("{}");
  // app_data_dir has not been set yet, which is reported before the disk is touched.
  EXPECT_EQ(write_update_backup("s", "n", &body, host).value, kNoAppDataFolderText);

  host.app_data_dir = data.path();
  write_text(data / "update-backups", "a file in the way");
  EXPECT_EQ(write_update_backup("s", "n", &body, host).value,
            "Could not create " + data.path() + "/update-backups/s: Not a directory (os error 20)");

  fs::remove(data / "update-backups");
  // A folder now sits where the file should go. It is reported as an error and not stepped around
  // with a " (2)" name.
  fs::create_directories(data / "update-backups/s/n.diary/inside");
  EXPECT_EQ(write_update_backup("s", "n", &body, host).value,
            "Could not write " + data.path() + "/update-backups/s/n.diary: Is a directory (os error 21)");
}

}  // namespace
}  // namespace quillet
