/*
 * Exercises reading, listing, removing and writing diary files on a real file system, in a fresh
 * folder for each test that needs one. Error texts are compared in full, and calls with two faults
 * at once show which check comes first. Some tests change state of the whole process, such as the
 * umask, the file-size limit, a signal handler, an alarm or the fchmod refusal, and must put it
 * back because later tests share it. Where root's rights would hide a refusal, as_unprivileged
 * runs the step in a child process.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>

#include <functional>

#include "files/file_commands.h"
#include "files/replace_file.h"
#include "test_support.h"

// A file system that refuses to set modes, as FUSE and network mounts do:
// while set, fchmod fails with this error. This definition stands in for
// the C library's within the test program.
namespace {
// Zero lets fchmod through; another value is the errno it fails with. It holds for the whole
// program, so a test must set it back to 0.
int g_fchmod_refusal = 0;
}  // namespace

// C linkage and the same signature give this the library function's symbol, so calls from the
// linked code under test arrive here too.
extern "C" int fchmod(int fd, mode_t mode) {
  if (g_fchmod_refusal) {
    errno = g_fchmod_refusal;
    return -1;
  }
  using Fchmod = int (*)(int, mode_t);
  // RTLD_NEXT looks up the definition after this one; calling fchmod by name would come straight
  // back here. The lookup is done once.
  static const auto real = reinterpret_cast<Fchmod>(::dlsym(RTLD_NEXT, "fchmod"));
  return real(fd, mode);
}

namespace quillet {
namespace {

namespace fs = std::filesystem;

using test_support::bytes_of;
using test_support::read_text;
using test_support::write_text;

// A fresh folder whose own name is awkward (blanks, non-ASCII), removed
// afterwards.
struct TempFolder : test_support::TempFolder {
  TempFolder() : test_support::TempFolder("Notizbücher und Tagebücher") {}
};

// Answers an empty string for an unexpected success, because a failed EXPECT does not stop the
// test and get would throw on a null value.
std::string error_of(const CommandAnswer& answer) {
  EXPECT_FALSE(answer.ok) << answer.value.dump();
  return answer.ok ? std::string() : answer.value.get<std::string>();
}

// Runs `step` in a child process without root's right to override file
// modes (as the unprivileged user "nobody" when the tests run as root) and
// answers what it answered. `folder` is handed to that user first.
std::string as_unprivileged(const TempFolder& folder, const std::function<std::string()>& step) {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0) {
    const fs::path inner = folder.path();
    // The parent folder changes hands too, so that the child can pass through it to the inner one.
    for (const auto& p : {inner.parent_path(), inner}) EXPECT_EQ(::chown(p.c_str(), kNobody, kNobody), 0) << p;
    for (const auto& entry : fs::directory_iterator(inner)) {
      // lchown changes a link itself and leaves its target's owner alone.
      EXPECT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
  }
  int out[2];
  if (::pipe(out) != 0) return "<no pipe>";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
    // Runs in the child, so a failed EXPECT or a changed variable inside step would not reach the
    // parent. What comes back is the returned text and the exit status.
    const std::string answer = step();
    // _exit skips destructors and exit handlers, so the child cannot remove the folder the parent
    // still uses.
    if (::write(out[1], answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) ::_exit(3);
    ::_exit(0);
  }
  ::close(out[1]);
  // The parent closed its own write end first, or read would not report the end of the data. It
  // reads before waitpid, since a child with a full pipe would otherwise block while the parent
  // waits for it.
  std::string answer;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Status 2 means that switching the user failed, 3 that the answer was not written whole.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return answer;
}

struct NameCase {
  std::string name;
  bool passes;
};

TEST(PlainDiaryName, FollowsTheFileNameRule) {
  const std::string e_acute = "\xC3\xA9";
  std::string e107, e108;
  for (int i = 0; i < 107; ++i) e107 += e_acute;
  e108 = e107 + e_acute;
  // The limit of 220 counts bytes, not characters: 107 times the two-byte "é" plus the six of
  // ".diary" is 220 and passes, while 108 times gives 222 and fails. "..diary" fails although
  // ".diary" passes, as two dots in a row are refused. The name with a NUL is given its length, 9,
  // because the literal alone would end after "a".
  const NameCase cases[] = {
      {"Notes.DIARY", true},
      {".diary", true},
      {"Mein Tagebuch 2026.Diary", true},
      {std::string(214, 'a') + ".diary", true},   // 220 bytes
      {std::string(215, 'a') + ".diary", false},  // 221 bytes
      {e107 + ".diary", true},                    // 220 bytes
      {e108 + ".diary", false},                   // 222 bytes
      {"x.diary ", false},
      {"x.diary.txt", false},
      {"a..b.diary", false},
      {"..diary", false},
      {"a/b.diary", false},
      {"a\\b.diary", false},
      {"", false},
      {std::string("a\0b.diary", 9), false},
      {"diary", false},
      {"x.diar", false},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_diary_name(c.name), c.passes) << c.name;
}

TEST(FolderPath, AcceptsFoldersAndLinksToThemOnly) {
  TempFolder dir;
  write_text(dir / "file.diary", "x");
  fs::create_directory_symlink(dir.path(), dir / "link");
  EXPECT_EQ(folder_path(dir.path()), dir.path());
  // The link's path comes back as given, not resolved to its target.
  EXPECT_EQ(folder_path(dir / "link"), dir / "link");
  EXPECT_FALSE(folder_path(""));
  EXPECT_FALSE(folder_path(dir / "file.diary"));
  EXPECT_FALSE(folder_path(dir / "missing"));
}

TEST(ReadDiary, ChecksTheNameBeforeTheFolderAndTheFolderBeforeTheFile) {
  TempFolder dir;
  // Both the name and the folder are bad here; the text shows that the name is checked first.
  EXPECT_EQ(error_of(read_diary(dir / "missing", "a/b.diary")), "Invalid file name");
  EXPECT_EQ(error_of(read_diary(dir / "missing", "a.diary")), kFolderMissingText);
  EXPECT_EQ(error_of(read_diary(dir.path(), "a.diary")),
            "Could not read a.diary: No such file or directory (os error 2)");
}

TEST(ReadDiary, AnswersTheTextExactlyAsStoredUnderAwkwardNames) {
  TempFolder dir;
  // The blanks around a name must not be trimmed, and the last name has 214 + 6 = 220 bytes, the
  // longest allowed.
  const std::string names[] = {"Reise nach Zürich – Sommer.diary", "  blanks  .DIARY",
                               std::string(214, 'n') + ".diary"};
  const std::string text = "\xEF\xBB\xBF{\"format\":\"quillet-backup\",\"t\":\"\xE6\x97\xA5\xE8\xA8\x98\"}\n";
  for (const auto& name : names) {
    write_text(dir / name, text);
    const auto answer = read_diary(dir.path(), name);
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value.get<std::string>(), text);  // the byte-order mark stays
  }
}

TEST(ReadDiary, FollowsALinkThatPassesTheNameRule) {
  TempFolder dir;
  write_text(dir / "target.txt", "linked");
  // The name rule applies to the link alone; "target.txt" would not pass it.
  fs::create_symlink(dir / "target.txt", dir / "link.diary");
  const auto answer = read_diary(dir.path(), "link.diary");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, "linked");
}

// The text is read into a buffer of the size the status gives; a file that
// holds more than that (one still growing, or a kernel file that says 0)
// is still read to its end.
TEST(ReadDiary, ReadsPastTheSizeTheStatusGave) {
  TempFolder dir;
  fs::create_symlink("/proc/version", dir / "kernel.diary");
  const auto answer = read_diary(dir.path(), "kernel.diary");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value.get<std::string>(), read_text("/proc/version"));
  // Without this, two empty reads would count as equal above.
  EXPECT_FALSE(answer.value.get_ref<const std::string&>().empty());
}

TEST(ReadDiary, RefusesContentThatIsNotUtf8) {
  TempFolder dir;
  // The byte 0xFF cannot occur in valid UTF-8.
  write_text(dir / "bad.diary", "{\"x\":\"\xFF\"}");
  EXPECT_EQ(error_of(read_diary(dir.path(), "bad.diary")),
            "Could not read bad.diary: stream did not contain valid UTF-8");
}

TEST(ReadDiary, RefusesADirectoryWithTheSystemsError) {
  TempFolder dir;
  fs::create_directory(dir / "folder.diary");
  EXPECT_EQ(error_of(read_diary(dir.path(), "folder.diary")),
            "Could not read folder.diary: Is a directory (os error 21)");
}

TEST(ReadDiary, NeverWaitsOnAFifo) {
  TempFolder dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.diary").c_str(), 0644), 0);
  // A blocking open of a FIFO without a writer would hang here for ever.
  alarm(10);
  EXPECT_EQ(error_of(read_diary(dir.path(), "pipe.diary")), "Could not read pipe.diary: not a regular file");
  // Cancels the alarm, whose signal would otherwise end the process during a later test.
  alarm(0);
}

TEST(ReadDiary, ReadsAFileOfExactlyTheLimitAndRefusesOneByteMore) {
  TempFolder dir;
  // Sparse files: no disk space is used, and the refused one is never read.
  ASSERT_EQ(::truncate((write_text(dir / "big.diary", ""), (dir / "big.diary").c_str()), MAX_DIARY_BYTES + 1), 0);
  EXPECT_EQ(error_of(read_diary(dir.path(), "big.diary")), "big.diary is too large to restore.");

  // Cutting one byte off puts the file at exactly the limit, which is still allowed. Its hole
  // reads as zero bytes, which are valid UTF-8, so the text check passes as well.
  ASSERT_EQ(::truncate((dir / "big.diary").c_str(), MAX_DIARY_BYTES), 0);
  const auto answer = read_diary(dir.path(), "big.diary");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value.get_ref<const std::string&>().size(), MAX_DIARY_BYTES);
}

TEST(ReadDiary, ChecksTheSizeBeforeTryingToOpen) {
  TempFolder dir;
  const std::string path = dir / "big.diary";
  write_text(path, "");
  ASSERT_EQ(::truncate(path.c_str(), MAX_DIARY_BYTES + 1), 0);
  // With mode 0 the unprivileged user cannot open the file, but its size can still be read from
  // the status. A permission error here would mean that the open came first; root could open it
  // anyway.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_EQ(as_unprivileged(dir, [&] { return read_diary(dir.path(), "big.diary").value.get<std::string>(); }),
            "big.diary is too large to restore.");
}

TEST(ListDiaries, ListsOnlyRegularDiaryFilesWithTheirTimes) {
  TempFolder dir;
  for (const char* name : {"a.diary", "B.DIARY", ".diary", "notes.txt"}) write_text(dir / name, "{}");
  // This folder, the link and the FIFO have names that pass but are not regular files. The link
  // counts as a link even though it points to a listed file.
  fs::create_directory(dir / "c.diary");
  fs::create_symlink(dir / "a.diary", dir / "d.diary");
  ASSERT_EQ(::mkfifo((dir / "e.diary").c_str(), 0644), 0);
  // The second entry is the modification time, half a second past 1'000'000'000.
  const timeval old_times[2] = {{1'000'000'000, 0}, {1'000'000'000, 500'000}};
  ASSERT_EQ(::utimes((dir / "B.DIARY").c_str(), old_times), 0);

  const auto answer = list_diaries(dir.path());
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  // A map, so that the order of the listing does not matter.
  std::map<std::string, std::uint64_t> listed;
  for (const auto& entry : answer.value) {
    ASSERT_TRUE(entry.is_array());
    ASSERT_EQ(entry.size(), 2u);
    listed[entry[0].get<std::string>()] = entry[1].get<std::uint64_t>();
  }
  EXPECT_EQ(listed.size(), 3u);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a.diary").c_str(), &st), 0);
  EXPECT_EQ(listed.at("a.diary"), static_cast<std::uint64_t>(st.st_mtim.tv_sec));
  EXPECT_EQ(listed.at("B.DIARY"), 1'000'000'000u);  // the fraction is dropped
  EXPECT_TRUE(listed.count(".diary"));
}

TEST(ListDiaries, ListsTimesBefore1970AsZero) {
  TempFolder dir;
  write_text(dir / "old.diary", "{}");
  // One day before 1970. Turned straight into an unsigned number, -86400 would become a huge time.
  const timeval before_epoch[2] = {{-86400, 0}, {-86400, 0}};
  ASSERT_EQ(::utimes((dir / "old.diary").c_str(), before_epoch), 0);
  const auto answer = list_diaries(dir.path());
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nlohmann::json::parse(R"([["old.diary",0]])"));
}

TEST(ListDiaries, ReplacesBadBytesInNamesAndSuchANameThenCannotBeRead) {
  TempFolder dir;
  write_text(dir / "bad\xFF.diary", "{}");
  const auto answer = list_diaries(dir.path());
  ASSERT_TRUE(answer.ok);
  ASSERT_EQ(answer.value.size(), 1u);
  const std::string listed = answer.value[0][0];
  // The listed name holds the three bytes EF BF BD where the disk has the single byte FF, so
  // looking it up finds no file.
  EXPECT_EQ(listed, "bad\xEF\xBF\xBD.diary");
  EXPECT_EQ(error_of(read_diary(dir.path(), listed)),
            "Could not read " + listed + ": No such file or directory (os error 2)");
}

TEST(ListDiaries, AnswersAnEmptyListAndRefusesAMissingFolder) {
  TempFolder dir;
  EXPECT_EQ(list_diaries(dir.path()).value, nlohmann::json::array());
  EXPECT_EQ(error_of(list_diaries(dir / "gone")), kFolderMissingText);
  EXPECT_EQ(error_of(list_diaries("")), kFolderMissingText);
}

TEST(RemoveDiary, RemovesOneEntryAndCountsAMissingOneAsDone) {
  TempFolder dir;
  write_text(dir / "Küche & Garten.diary", "{}");
  EXPECT_TRUE(remove_diary(dir.path(), "Küche & Garten.diary").ok);
  EXPECT_FALSE(fs::exists(dir / "Küche & Garten.diary"));
  const auto again = remove_diary(dir.path(), "Küche & Garten.diary");
  EXPECT_TRUE(again.ok);
  EXPECT_TRUE(again.value.is_null());
}

TEST(RemoveDiary, RemovesALinkItselfAndNeverADirectory) {
  TempFolder dir;
  write_text(dir / "kept.txt", "keep me");
  fs::create_symlink(dir / "kept.txt", dir / "link.diary");
  EXPECT_TRUE(remove_diary(dir.path(), "link.diary").ok);
  // is_symlink looks at the link itself, whereas exists would follow it to kept.txt.
  EXPECT_FALSE(fs::is_symlink(dir / "link.diary"));
  EXPECT_EQ(read_text(dir / "kept.txt"), "keep me");

  fs::create_directory(dir / "empty.diary");
  EXPECT_EQ(error_of(remove_diary(dir.path(), "empty.diary")),
            "Could not remove empty.diary: Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(dir / "empty.diary"));
}

TEST(RemoveDiary, RefusesBadNamesBeforeLookingAtTheFolder) {
  TempFolder dir;
  write_text(dir / "x.txt", "x");
  EXPECT_EQ(error_of(remove_diary(dir / "missing", "../x.txt")), "Invalid file name");
  EXPECT_EQ(error_of(remove_diary(dir / "missing", "x.diary")), kFolderMissingText);
  EXPECT_TRUE(fs::exists(dir / "x.txt"));
}

TEST(WriteFileAt, CreatesReplacesAndWritesEmptyFiles) {
  TempFolder dir;
  const std::string path = dir / "Ausflug – Sommer 2026.pdf";
  ASSERT_TRUE(write_file_at(path, bytes_of("first, longer content")).ok);
  EXPECT_EQ(read_text(path), "first, longer content");
  // Shorter than before on purpose: writing over the start without cutting the rest would leave
  // "second longer content".
  ASSERT_TRUE(write_file_at(path, bytes_of("second")).ok);
  EXPECT_EQ(read_text(path), "second");
  ASSERT_TRUE(write_file_at(path, {}).ok);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(WriteFileAt, GivesNewFilesTheUsualModeAndKeepsAnExistingFilesMode) {
  TempFolder dir;
  // A new file gets 0666 less the mask: without 027 that is 0640, whatever mask the tests were
  // started with.
  const mode_t old_mask = ::umask(027);
  ASSERT_TRUE(write_file_at(dir / "new.diary", bytes_of("x")).ok);
  ::umask(old_mask);
  EXPECT_EQ(fs::status(dir / "new.diary").permissions(), static_cast<fs::perms>(0640));

  write_text(dir / "kept.diary", "old");
  ::chmod((dir / "kept.diary").c_str(), 0600);
  ASSERT_TRUE(write_file_at(dir / "kept.diary", bytes_of("new")).ok);
  EXPECT_EQ(fs::status(dir / "kept.diary").permissions(), static_cast<fs::perms>(0600));
}

TEST(WriteFileAt, WritesWhereTheFileSystemRefusesToSetModes) {
  struct Case {
    int refusal;
    bool written;
  };
  // EPERM and EOPNOTSUPP stand for a file system that has no modes to set, so the write goes
  // through. EIO is a real fault, and the old content has to stay.
  for (const auto [refusal, written] : {Case{EPERM, true}, Case{EOPNOTSUPP, true}, Case{EIO, false}}) {
    TempFolder dir;
    const std::string path = dir / "Mounted.diary";
    write_text(path, "old");
    g_fchmod_refusal = refusal;
    const auto answer = write_file_at(path, bytes_of("new"));
    // A program must keep its right to run: there a refusal still fails.
    const int program = replace_file_contents(dir / "program", bytes_of("#!"), FileMode::Required);
    g_fchmod_refusal = 0;
    EXPECT_EQ(answer.ok, written) << refusal << answer.value;
    EXPECT_EQ(read_text(path), written ? "new" : "old") << refusal;
    EXPECT_EQ(program, refusal) << refusal;
    EXPECT_FALSE(fs::exists(dir / "program")) << refusal;
    // Just Mounted.diary may remain, so a failed write must also clear away whatever it had begun.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);  // no leftovers
  }
}

TEST(WriteFileAt, ReplacesAPlantedLinkInsteadOfFollowingIt) {
  TempFolder dir;
  write_text(dir / "victim.txt", "precious");
  fs::create_symlink(dir / "victim.txt", dir / "target.diary");
  // Writing through the link would put "backup" into victim.txt.
  ASSERT_TRUE(write_file_at(dir / "target.diary", bytes_of("backup")).ok);
  EXPECT_FALSE(fs::is_symlink(dir / "target.diary"));
  EXPECT_EQ(read_text(dir / "target.diary"), "backup");
  EXPECT_EQ(read_text(dir / "victim.txt"), "precious");
}

TEST(WriteFileAt, ReportsAMissingFolderAndCreatesNothing) {
  TempFolder dir;
  const std::string path = dir / "no such folder/x.pdf";
  EXPECT_EQ(error_of(write_file_at(path, bytes_of("x"))),
            "Could not write " + path + ": No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir / "no such folder"));
}

TEST(WriteFileAt, KeepsTheLastGoodCopyWhenTheDiskRunsOut) {
  TempFolder dir;
  const std::string path = dir / "Notes.diary";
  write_text(path, "last good copy");
  // A file-size limit fails the write part-way, as a full disk does, and
  // binds root too.
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with error 27 instead.
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // Lowers the soft limit alone, as a process without privileges could not raise the hard one
  // again.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto answer = write_file_at(path, RawBody(100'000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  // Limit and handler are put back before the checks, so that a failing check cannot leave them
  // changed.
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(error_of(answer), "Could not write " + path + ": File too large (os error 27)");
  EXPECT_EQ(read_text(path), "last good copy");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);  // no leftovers
}

TEST(WriteFileAt, LeavesAReadOnlyFileAsTheSystemRefusesToWriteIt) {
  TempFolder dir;
  const std::string path = dir / "Locked.pdf";
  write_text(path, "kept");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // Root may write a 0444 file, hence the child. The user owns the folder and could replace the
  // entry there, so the file's own mode has to be respected. The answer crosses the pipe as JSON
  // text, quotes included.
  const auto answer = as_unprivileged(dir, [&] { return write_file_at(path, bytes_of("new")).value.dump(); });
  EXPECT_EQ(answer, nlohmann::json("Could not write " + path + ": Permission denied (os error 13)").dump());
  EXPECT_EQ(read_text(path), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);  // no leftovers
}

TEST(WriteFileAt, RefusesAPathHoldingNul) {
  TempFolder dir;
  // The length, 6, keeps what follows the NUL.
  const std::string path = dir / std::string("v\0.pdf", 6);
  EXPECT_EQ(error_of(write_file_at(path, bytes_of("x"))),
            "Could not write " + path + ": file name contained an unexpected NUL byte");
  // A path cut off at the NUL would have made a file named "v".
  EXPECT_FALSE(fs::exists(dir / "v"));
}

}  // namespace
}  // namespace quillet
