// The updater's decisions: version order, the feed, the minisign check
// against signatures the minisign tool itself made, and the install that
// leaves the old program in place on any failure.
#include <glib.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "config/build_settings.h"
#include "test_support.h"
#include "updates/minisign.h"
#include "updates/program_install.h"
#include "updates/update_feed.h"
#include "updates/version_order.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::TempFolder;
using test_support::write_text;

// A view without a copy, so the string must outlive it. A temporary such as package.substr(0,
// 4000) lasts until the end of the full expression, which covers the call it is passed to.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Gives the command's exit code, or -1 when the shell was ended by a signal. A program that is not
// installed gives 127, which the fixture uses to decide whether to skip.
int run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps the blanks in the scratch folder's name inside one shell argument; the text must not hold
// a single quote.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

TEST(VersionOrder, OrdersAsTheFeedAndThePageDo) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  // Number parts compare as numbers, so 10 beats 9; missing or unreadable parts count as 0. A
  // pre-release sorts below its release, a numeric identifier below a word, and words go by byte
  // value, so "Beta" (B is 66) comes before "alpha" (a is 97). Build text after "+" is ignored,
  // even when it holds a "-". The last case has more digits than a 64-bit integer can hold and
  // must still come out greater.
  const Case cases[] = {
      {"1.0.10", "1.0.9", 1},
      {"1.10", "1.9", 1},
      {"v1.2", "1.2.0", 0},
      {"  V1.0 ", "1", 0},
      {"2", "1.9.9", 1},
      {"1.x", "1.0", 0},
      {"1.2.0-beta", "1.2.0", -1},
      {"1.2.0-beta.2", "1.2.0-beta.10", -1},
      {"1.2.0-alpha", "1.2.0-1", 1},
      {"1.2.0-rc", "1.2.0-rc.1", -1},
      {"1.0.0-Beta", "1.0.0-alpha", -1},
      {"1.0.0-01", "1.0.0-1", 0},
      {"1.0.0-beta-2", "1.0.0-beta", 1},
      {"1.0.0-", "1.0.0", -1},
      {"1.0.0+build.7", "1.0.0", 0},
      {"1.0.0+x-y", "1.0.0", 0},
      {"1.0.0-rc.1+b", "1.0.0-rc.1", 0},
      {"", "0", 0},
      {"garbage", "0.0.1", -1},
      {"99999999999999999999999", "1", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_versions(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Swapping the sides must flip the sign; a sort or a newer-than test built on an order without
    // this would depend on the argument order.
    EXPECT_EQ(compare_versions(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(UpdateFeed, OffersOnlyANewerVersionWithASecurePackage) {
  const std::string key = "linux-x86_64";
  // Both texts go into the JSON unescaped, so they must hold no quotes or backslashes.
  auto feed = [&](const std::string& version, const std::string& url) {
    return R"({"version":")" + version + R"(","notes":"Fixes","platforms":{")" + key + R"(":{"url":")" + url +
           R"(","signature":"c2ln"}},"required":true})";
  };
  // The same version and an older one both mean nothing to offer, even with a good address.
  EXPECT_TRUE(std::holds_alternative<NothingNewer>(read_update_feed(feed("1.0.9", "https://h/p"), "1.0.9", key)));
  EXPECT_TRUE(std::holds_alternative<NothingNewer>(read_update_feed(feed("1.0.8", "https://h/p"), "1.0.9", key)));

  const auto offered = read_update_feed(feed("1.0.10", "https://h/p"), "1.0.9", key);
  ASSERT_TRUE(std::holds_alternative<OfferedUpdate>(offered));
  const auto& u = std::get<OfferedUpdate>(offered);
  EXPECT_EQ(u.version, "1.0.10");
  EXPECT_EQ(u.notes, "Fixes");
  EXPECT_EQ(u.url, "https://h/p");
  // The offer carries the whole parsed feed, so fields without a member of their own, like
  // "required", can still be read from it.
  EXPECT_EQ(u.feed["required"], true);

  // The versions given here are newer than 1.0.9, so these feeds get past the version check and
  // fail on what comes after it. The last two fail earlier: one is not JSON, the other has no
  // version.
  const std::pair<std::string, std::string> refused[] = {
      {feed("1.0.10", "http://h/p"), "The update's address is not a secure (https) address."},
      {feed("1.0.10", "file:///bin/sh"), "The update's address is not a secure (https) address."},
      {R"({"version":"2.0"})", "The update feed lists no platforms."},
      {R"({"version":"2.0","platforms":{"other":{}}})", "The update feed has no package for linux-x86_64."},
      {"<html>", "The update feed is not readable."},
      {R"({"notes":"x"})", "The update feed names no version."},
  };
  for (const auto& [body, sentence] : refused) {
    const auto r = read_update_feed(body, "1.0.9", key);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << body;
    EXPECT_EQ(std::get<std::string>(r), sentence);
  }
}

TEST(UpdateKey, TheBuildSettingIsAMinisignPublicKey) {
  // A build setting that no longer parses as a key shows up here and not at the first update.
  const auto key = parse_minisign_public_key(kUpdatePubkey);
  ASSERT_TRUE(key.has_value());
  EXPECT_FALSE(parse_minisign_public_key("dW50cnVzdGVkIGNvbW1lbnQ6IHgKYWJj").has_value());  // a comment, no key
}

// Keys and signatures made by the minisign tool, as the release process does.
class Minisign : public ::testing::Test {
 protected:
  // Key "a" plays the trusted key and "b" a foreign one. A skip or a failed ASSERT in SetUp keeps
  // the test body from running, so the tests can rely on both key pairs and the package file being
  // there.
  void SetUp() override {
    if (run("minisign -v") != 0) GTEST_SKIP() << "minisign is not installed";
    ASSERT_EQ(make_key("a"), 0);
    ASSERT_EQ(make_key("b"), 0);
    write_text(dir / "package", package);
  }
  int make_key(const std::string& name) {
    // -W makes a key without a password; otherwise the tool would ask for one and the run would
    // wait for input.
    return run("minisign -G -W -p " + quoted(dir / (name + ".pub")) + " -s " + quoted(dir / (name + ".key")));
  }
  std::string sign(const std::string& file, const std::string& key, const std::string& flags = "") {
    // Key and flags are part of the name, so "package.a.minisig" and "package.a-l.minisig" can
    // exist side by side.
    const std::string sig = dir / (file + "." + key + flags + ".minisig");
    // EXPECT and not ASSERT, because ASSERT returns without a value and only works in a void
    // function. The -t text is the trusted comment that a later test edits.
    EXPECT_EQ(run("minisign -S " + flags + " -s " + quoted(dir / (key + ".key")) + " -x " + quoted(sig) +
                  " -t 'quillet 1.0.10' -m " + quoted(dir / file)),
              0);
    return read_text(sig);
  }
  MinisignPublicKey key(const std::string& name) {
    auto k = parse_minisign_public_key(read_text(dir / (name + ".pub")));
    EXPECT_TRUE(k.has_value());
    // An empty key lets the test run on after the failure above, where value() would throw.
    return k.value_or(MinisignPublicKey{});
  }

  TempFolder dir;
  // The literal is split because E is a hex digit and would be read as part of \x7f. The length 17
  // is that one byte plus the 16 characters of the text, so the package has 5017 bytes.
  std::string package = std::string(
                            "\x7f"
                            "ELF new program ",
                            17) +
                        std::string(5000, 'x');
};

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheFile) {
  const std::string prehashed = sign("package", "a");
  const std::string legacy = sign("package", "a", "-l");
  // The second line of a signature file is Base64, and its first two bytes name the algorithm.
  // Checking them proves that the tool made one signature of each kind, so the two verifications
  // below do not test the same path twice.
  auto algorithm = [](const std::string& sig) {
    const auto second_line = sig.substr(sig.find('\n') + 1);
    return decode_base64(second_line.substr(0, second_line.find('\n'))).value_or("").substr(0, 2);
  };
  EXPECT_EQ(algorithm(prehashed), "ED");
  EXPECT_EQ(algorithm(legacy), "Ed");
  EXPECT_EQ(verify_minisign(bytes(package), prehashed, key("a")), std::nullopt);
  EXPECT_EQ(verify_minisign(bytes(package), legacy, key("a")), std::nullopt);
  // The feed carries the signature file as Base64; the build setting the key.
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(prehashed.data()), prehashed.size());
  // The verifier takes the file's text either plain or wrapped in Base64. The buffer from
  // g_base64_encode belongs to the caller, hence the g_free once it has been used.
  EXPECT_EQ(verify_minisign(bytes(package), b64, key("a")), std::nullopt);
  g_free(b64);
  const std::string pub = read_text(dir / "a.pub");
  gchar* pub64 = g_base64_encode(reinterpret_cast<const guchar*>(pub.data()), pub.size());
  const auto from_setting = parse_minisign_public_key(pub64);
  g_free(pub64);
  ASSERT_TRUE(from_setting);
  EXPECT_EQ(from_setting->key, key("a").key);
}

TEST_F(Minisign, RefusesWhatWasNotSignedByTheTrustedKey) {
  const std::string good = sign("package", "a");
  write_text(dir / "other", "another file");
  const std::string for_other = sign("other", "a");

  std::string tampered = package;
  // One flipped bit in the run of x's; the length stays the same, so only the signature can tell.
  tampered[100] ^= 1;
  EXPECT_EQ(verify_minisign(bytes(tampered), good, key("a")),
            "The update's signature does not match the downloaded file.");
  EXPECT_EQ(verify_minisign(bytes(package.substr(0, 4000)), good, key("a")),
            "The update's signature does not match the downloaded file.");
  EXPECT_EQ(verify_minisign(bytes(package), for_other, key("a")),
            "The update's signature does not match the downloaded file.");
  // Key "b" has another key id, so this is reported as a foreign key and not as a damaged file.
  EXPECT_EQ(verify_minisign(bytes(package), sign("package", "b"), key("a")),
            "The update was signed with a key this version does not trust.");

  // Same key id, another key: the signature itself fails.
  MinisignPublicKey impostor = key("b");
  impostor.key_id = key("a").key_id;
  EXPECT_EQ(verify_minisign(bytes(package), good, impostor),
            "The update's signature does not match the downloaded file.");

  // An edited trusted comment breaks the global signature.
  std::string edited = good;
  // The replacement has the same 14 characters in length, and the signature over the file itself
  // is untouched, so only the second signature, which covers the comment, can fail.
  edited.replace(edited.find("quillet 1.0.10"), 14, "quillet 9.9.99");
  EXPECT_EQ(verify_minisign(bytes(package), edited, key("a")),
            "The update's trusted comment does not match its signature.");

  for (const std::string junk : {"", "untrusted comment: x\n", "not base64 !!"})
    EXPECT_EQ(verify_minisign(bytes(package), junk, key("a")), "The update's signature is not readable.");
}

TEST_F(Minisign, InstallReplacesTheProgramOnlyWithAVerifiedPackage) {
  const std::string program = dir / "quillet";
  write_text(program, "old program");
  ::chmod(program.c_str(), 0755);
  const std::string good = sign("package", "a");

  std::string tampered = package;
  tampered.back() ^= 1;
  EXPECT_EQ(install_program_update(program, bytes(tampered), good, key("a")),
            "The update's signature does not match the downloaded file.");
  EXPECT_EQ(install_program_update(program, bytes(package), sign("package", "b"), key("a")),
            "The update was signed with a key this version does not trust.");
  EXPECT_EQ(read_text(program), "old program");

  // A place that refuses the sibling answers the system's error text.
  const std::string missing_folder = dir / "gone/quillet";
  // Package, signature and key are good here, so the call gets past verification and fails on the
  // missing folder.
  const auto failed = install_program_update(missing_folder, bytes(package), good, key("a"));
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, "Could not replace " + missing_folder + ": No such file or directory (os error 2)");

  EXPECT_EQ(install_program_update(program, bytes(package), good, key("a")), std::nullopt);
  EXPECT_EQ(read_text(program), package);
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  // The program is replaced by a newly written file, so its mode has to be set again; without the
  // execute bits the app would not start after an update.
  EXPECT_EQ(st.st_mode & 07777, 0755u);  // still runnable
  // rfind with position 0 finds the prefix only at the very start, so npos means that the name
  // does not begin with it.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".quillet-write-", 0), std::string::npos);  // no sibling left
}

// Root may write anywhere, so the folder check runs as an ordinary user in a
// child process.
TEST(ProgramFolder, OnlyAFolderThisUserCanWriteIsReplaceable) {
  TempFolder dir;
  const std::string program = dir / "quillet";
  write_text(program, "program");
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_TRUE(can_replace_program(program));
  EXPECT_FALSE(can_replace_program(""));
  EXPECT_FALSE(can_replace_program(dir / "missing/quillet"));
  // An ordinary user can test this directly by taking the write bit away. The mode is put back
  // before returning so that TempFolder can delete the contents.
  if (::geteuid() != 0) {
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_FALSE(can_replace_program(program));
    ::chmod(dir.path().c_str(), 0755);
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child must leave through _exit: a normal return would run the TempFolder destructor and
  // the remaining tests a second time. The group is changed first, since after setuid the process
  // may no longer do so. The folder was set to 0755 above because mkdtemp makes it 0700, which
  // this user could not even enter.
  if (child == 0) {
    // nobody: cannot write a folder owned by root with mode 0755.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::_exit(can_replace_program(program) ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the folder was reported writable; 3: could not drop privileges";
}

}  // namespace
}  // namespace quillet
