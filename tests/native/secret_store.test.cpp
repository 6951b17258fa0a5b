// These tests talk to a real Secret Service. Run them inside
// scripts/with-secret-service.sh, which starts a private session bus with
// an unlocked keyring; elsewhere the keyring tests skip and say so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <libsecret/secret.h>

#include "cloud/secret_store.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
// Per-process names, so test processes run side by side on one keyring
// never meet each other's items.
const std::string kTokenName = "google-drive-token-" + std::to_string(::getpid());
// A second name, used to show that storing under one leaves the other alone.
const std::string kOtherName = "other-" + std::to_string(::getpid());
// Points into kTokenName's buffer, so kTokenName has to be defined first and must not change.
const char* const kToken = kTokenName.c_str();

// Only the exact value "1" counts. With anything else the fixture's tests skip before they touch a
// keyring.
bool in_secret_service_session() {
  const char* flag = std::getenv("QUILLET_SECRET_SERVICE_SESSION");
  return flag && std::string(flag) == "1";
}

// The values stored for (service, account), found by attributes alone
// through libsecret's plain service interface: an independent look at the
// keyring, not through the store's own schema.
std::vector<std::string> keyring_values(const std::string& account) {
  // Made without free functions, so the table only borrows its strings; account stays alive
  // through the blocking search below.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(kSecretService));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  GError* error = nullptr;
  // SECRET_SEARCH_ALL returns every match and not just the first, which is how a duplicate item
  // would be noticed. SECRET_SEARCH_LOAD_SECRETS fetches the values along with the items, so they
  // can be read in the loop without another call.
  GList* items = secret_service_search_sync(
      nullptr, nullptr, attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &error);
  g_hash_table_unref(attributes);
  std::vector<std::string> values;
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return values;
  }
  for (GList* l = items; l; l = l->next) {
    SecretValue* value = secret_item_get_secret(SECRET_ITEM(l->data));
    gsize length = 0;
    // The length comes from the value and not from a terminator, so NUL bytes inside survive. An
    // item whose secret was not loaded still counts, as an empty string.
    const gchar* data = value ? secret_value_get(value, &length) : "";
    values.emplace_back(data, length);
    if (value) secret_value_unref(value);
  }
  // The search hands over both the list and a reference to each item, so both are released here.
  g_list_free_full(items, g_object_unref);
  return values;
}

// Sets or unsets HOME for a scope and then restores what was there, including its absence. Nested
// scopes must end in reverse order, or an older value would be put back too late.
class ScopedHome {
 public:
  explicit ScopedHome(const std::optional<std::string>& home) {
    // Copied into a string at once, since the setenv below may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv("HOME")) old_ = old;
    if (home) ::setenv("HOME", home->c_str(), 1);
    else ::unsetenv("HOME");
  }
  ~ScopedHome() {
    if (old_) ::setenv("HOME", old_->c_str(), 1);
    else ::unsetenv("HOME");
  }

 private:
  std::optional<std::string> old_;
};

// Gives each test a home folder of its own and removes both names before and after it, so neither
// keyring items nor legacy files carry over from one test to the next.
class SecretStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!in_secret_service_session())
      GTEST_SKIP() << "needs a Secret Service: run under scripts/with-secret-service.sh";
    // The spaces in the folder name let the tests run over a path that has some. mkdtemp writes
    // the final name into the pattern itself, so it needs a mutable string.
    std::string pattern = (fs::temp_directory_path() / "qt home XXXXXX").string();
    home_ = ::mkdtemp(pattern.data());
    scoped_home_.emplace(home_);
    // secret_dir follows HOME, so it is asked only after HOME points to the new folder; with HOME
    // set and not empty it has a value to dereference.
    legacy_dir_ = *secret_dir();
    // Process ids come round again, so an earlier run may have left items under the same names.
    // Deleting what is not there succeeds too.
    for (const char* name : {kToken, kOtherName.c_str()}) ASSERT_TRUE(secret_delete(name).ok);
  }
  void TearDown() override {
    // TearDown also runs after a skip. An empty home_ then means that nothing was set up and the
    // keyring must be left alone.
    if (home_.empty()) return;
    // Done while HOME still points to the test's folder: deleting also removes legacy files, and
    // after the reset it would look for them in the user's real home.
    for (const char* name : {kToken, kOtherName.c_str()}) secret_delete(name);
    scoped_home_.reset();
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }
  void write_legacy(const std::string& name, const std::string& text) {
    fs::create_directories(legacy_dir_);
    std::ofstream(legacy_dir_ + "/" + name, std::ios::binary) << text;
  }
  std::string legacy(const std::string& name) const { return legacy_dir_ + "/" + name; }

  std::string home_;
  std::string legacy_dir_;
  std::optional<ScopedHome> scoped_home_;
};

// A name is 1 to 80 ASCII letters, digits, hyphens or underscores: 80 pass and 81 do not. The name
// also serves as a file name in the legacy folder, so refusing dots and slashes keeps it to a
// single entry there.
TEST(SecretName, AllowsOnlyShortAsciiNamesAndTouchesNothingOtherwise) {
  const std::pair<std::string, bool> cases[] = {
      {"a", true},
      {std::string(80, 'Z'), true},
      {"google-drive-token", true},
      {"A_b-9", true},
      {"", false},
      {std::string(81, 'a'), false},
      {"a.b", false},
      {"a/b", false},
      {"a b", false},
      {"\xC3\xA9", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [name, valid] : cases) {
    EXPECT_EQ(is_valid_secret_name(name), valid) << name;
    if (valid) continue;
    // Refused before any keyring or file access, so no session is needed.
    EXPECT_EQ(secret_set(name, "v").value, "Invalid secret name");
    EXPECT_EQ(secret_get(name).value, "Invalid secret name");
    EXPECT_EQ(secret_delete(name).value, "Invalid secret name");
  }
}

// An empty HOME counts as none; joined as it is, it would give a path starting at the file
// system's root.
TEST(SecretDir, FollowsHomeAndIsAbsentWithoutIt) {
  EXPECT_EQ(secret_dir(std::string("/home/anna")), "/home/anna/.local/share/com.quillet.app/secrets");
  EXPECT_FALSE(secret_dir(std::string("")));
  EXPECT_FALSE(secret_dir(std::nullopt));
}

// A missing secret is a success with a null value, which lets a caller tell "never set" from a
// keyring that could not be read.
TEST_F(SecretStore, AnswersNullForASecretNeverSet) {
  const auto got = secret_get(kToken);
  ASSERT_TRUE(got.ok) << got.value;
  EXPECT_TRUE(got.value.is_null());
  const auto removed = secret_delete(kToken);
  EXPECT_TRUE(removed.ok);
  EXPECT_TRUE(removed.value.is_null());
}

TEST_F(SecretStore, GivesBackTheValueByteForByteAndKeepsOneItem) {
  // Mixes quotes, multi-byte characters, a line break and a NUL. A store that handled the value as
  // a C string would lose "tail".
  const std::string value = std::string("{\"access_token\":\"ya29.\xC3\xA9\xE6\x97\xA5\"\n\"line\":2}") + '\0' + "tail";
  const auto set = secret_set(kToken, value);
  ASSERT_TRUE(set.ok) << set.value;
  EXPECT_TRUE(set.value.is_null());
  EXPECT_EQ(secret_get(kToken).value, value);
  EXPECT_EQ(keyring_values(kToken), std::vector<std::string>{value});

  ASSERT_TRUE(secret_set(kToken, "second").ok);
  EXPECT_EQ(secret_get(kToken).value, "second");
  // Comparing the whole list catches a second item beside the new one, which secret_get alone
  // might not show.
  EXPECT_EQ(keyring_values(kToken), std::vector<std::string>{"second"});
  EXPECT_TRUE(secret_get(kOtherName).value.is_null());  // names do not mix

  ASSERT_TRUE(secret_delete(kToken).ok);
  EXPECT_TRUE(secret_get(kToken).value.is_null());
  EXPECT_TRUE(keyring_values(kToken).empty());
}

TEST_F(SecretStore, ReadsALegacyFileOnlyWhenTheKeyringHasNone) {
  write_legacy(kToken, "legacy value");
  EXPECT_EQ(secret_get(kToken).value, "legacy value");

  ASSERT_TRUE(secret_set(kToken, "keyring value").ok);
  EXPECT_FALSE(fs::exists(legacy(kToken)));  // setting again retires the file
  // The set above removed the file, so it is written anew to have both sources present; the
  // keyring has to win.
  write_legacy(kToken, "stale legacy value");
  EXPECT_EQ(secret_get(kToken).value, "keyring value");

  // Has to remove the item and the file. If the file stayed, the next read would fall back to it
  // and the deleted secret would return.
  ASSERT_TRUE(secret_delete(kToken).ok);
  EXPECT_FALSE(fs::exists(legacy(kToken)));
  EXPECT_TRUE(secret_get(kToken).value.is_null());
}

// The bytes are refused and not repaired: with replacement marks in it the text would be a
// different secret that looks like a good one.
TEST_F(SecretStore, RefusesALegacyFileThatIsNotUtf8) {
  write_legacy(kToken, "\xFF\xFE token");
  EXPECT_EQ(secret_get(kToken).value, "Could not read the sign-in: stream did not contain valid UTF-8");
}

TEST_F(SecretStore, ReportsALegacyEntryThatCannotBeRemoved) {
  // A folder stands where the file would be, which removing a file cannot take away; 21 is EISDIR
  // on Linux. TearDown ignores the same failure and clears the whole tree afterwards.
  fs::create_directories(legacy(kToken) + "/inside");
  EXPECT_EQ(secret_delete(kToken).value, "Could not remove the sign-in: Is a directory (os error 21)");
}

TEST_F(SecretStore, WorksOnTheKeyringAloneWithoutHome) {
  // Nested inside the fixture's own HOME and gone at the end of the test body, so TearDown finds
  // the test's folder in HOME again. Without HOME there is no legacy folder, and that must not
  // turn a keyring success into an error.
  ScopedHome no_home(std::nullopt);
  ASSERT_TRUE(secret_set(kToken, "v").ok);
  EXPECT_EQ(secret_get(kToken).value, "v");
  EXPECT_TRUE(secret_delete(kToken).ok);
}

// Runs this test binary again, filtered to `test`, with extra environment.
int run_child(const std::string& test, const std::string& environment) {
  // Asking the kernel for the running binary works whatever the current folder is or however the
  // program was started.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // The environment text goes in unquoted, so it can hold assignments and also a wrapping command,
  // as the locked keyring test does. The single quotes keep the shell from splitting the path and
  // expanding the star, so neither text may contain one itself.
  const std::string command = environment + " '" + self + "' --gtest_filter='" + test + "' >&2";
  const int status = std::system(command.c_str());
  // A shell ended by a signal gives -1, which can't be taken for the 0 that callers expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The keyring daemon of a finished session can still be removing its own
// files there, which a plain remove_all takes for an error.
void remove_daemon_home(const std::string& home) {
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

TEST(SecretStoreWithoutService, IsAnErrorSentenceAndNeverAFile) {
  // The test plays two roles. Without the variable it is the parent, which starts itself again and
  // judges only the exit code; with it, the child runs the checks below, and a failed one makes
  // that code nonzero.
  const char* child = std::getenv("QUILLET_SECRET_CHILD");
  if (!child) {
    // libsecret keeps its bus connection for the whole process, so the
    // missing service is met in a child of its own.
    std::string pattern = (fs::temp_directory_path() / "qt-nohome-XXXXXX").string();
    const std::string home = ::mkdtemp(pattern.data());
    // The bus address names a socket inside the new, empty folder, so there is nothing to connect
    // to.
    EXPECT_EQ(run_child("SecretStoreWithoutService.*", "QUILLET_SECRET_CHILD=1 HOME='" + home +
                                                           "' DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-bus"),
              0);
    EXPECT_TRUE(fs::is_empty(home));  // nothing fell back to a file
    fs::remove_all(home);
    return;
  }
  const std::string unavailable = "Couldn't access platform secure storage: ";
  const auto set = secret_set(kToken, "secret value");
  // rfind with position 0 looks only at the start, so a result of 0 means "begins with". The rest
  // of the sentence is the platform's own wording and is left open.
  EXPECT_EQ(set.value.get<std::string>().rfind("Could not save to the system keychain: " + unavailable, 0), 0u)
      << set.value;
  // The error text may be shown or logged, so the value being saved must not appear in it.
  EXPECT_EQ(set.value.get<std::string>().find("secret value"), std::string::npos);
  const auto got = secret_get(kToken);
  EXPECT_EQ(got.value.get<std::string>().rfind("Could not read the system keychain: " + unavailable, 0), 0u)
      << got.value;
  const auto removed = secret_delete(kToken);
  EXPECT_EQ(removed.value.get<std::string>().rfind("Could not remove from the system keychain: " + unavailable, 0), 0u)
      << removed.value;
}

TEST(SecretStoreLockedKeyring, IsAnErrorSentence) {
  const char* child = std::getenv("QUILLET_SECRET_CHILD");
  if (!child) {
    // A session whose keyring daemon starts on demand with nothing
    // unlocked and no one to answer its unlock prompt.
    std::string pattern = (fs::temp_directory_path() / "qt-locked-XXXXXX").string();
    const std::string home = ::mkdtemp(pattern.data());
    // The wrapper gives the child a session bus of its own. With both display variables empty an
    // unlock prompt has no screen to appear on, and timeout ends a child that waits for one
    // anyway, with a nonzero code that fails the test.
    EXPECT_EQ(run_child("SecretStoreLockedKeyring.*", "QUILLET_SECRET_CHILD=1 HOME='" + home + "' XDG_DATA_HOME='" +
                                                          home + "' XDG_RUNTIME_DIR='" + home +
                                                          "' DISPLAY= WAYLAND_DISPLAY= timeout 60 dbus-run-session --"),
              0);
    remove_daemon_home(home);
    return;
  }
  const auto set = secret_set(kToken, "secret value");
  EXPECT_EQ(set.value.get<std::string>().rfind(
                "Could not save to the system keychain: Couldn't access platform secure storage: ", 0),
            0u)
      << set.value;
  // HOME is the temporary folder here, so this looks where a fallback file would have been
  // written.
  EXPECT_FALSE(fs::exists(*secret_dir() + "/" + kToken));
}

// Locks the default collection through libsecret itself, not through the store. The ASSERT macros
// need a function returning void, and a failing one leaves only this function, not the test that
// called it.
void lock_default_collection() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr) << error->message;
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  // The lookup can return null without an error when no collection has the default alias, so the
  // message checks error first.
  ASSERT_NE(collection, nullptr) << (error ? error->message : "no default collection");
  // A one-element list on the stack is enough, since the call only reads it; it must not go to
  // g_list_free.
  GList objects{collection, nullptr, nullptr};
  const gint locked = secret_service_lock_sync(service, &objects, nullptr, nullptr, &error);
  EXPECT_EQ(locked, 1) << (error ? error->message : "");
  g_object_unref(collection);
  g_object_unref(service);
}

TEST(SecretStoreLockedItem, IsAnErrorAndNeverAMissingSecret) {
  const char* child = std::getenv("QUILLET_SECRET_CHILD");
  if (!child) {
    // A private keyring of its own, since locking it cannot be undone
    // without someone typing the password.
    std::string pattern = (fs::temp_directory_path() / "qt-lock-XXXXXX").string();
    const std::string home = ::mkdtemp(pattern.data());
    const std::string dirs = "HOME='" + home + "' XDG_DATA_HOME='" + home + "' XDG_RUNTIME_DIR='" + home + "' ";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The daemon has to be unlocked inside the new session before the test binary starts, so a
    // small shell script runs there instead of run_child's plain command. The binary's path
    // follows the script and arrives as $0, which avoids quoting it twice. If the daemon fails, &&
    // stops the script with a nonzero code; exec lets the test's own exit code through.
    const std::string command = dirs +
                                "DISPLAY= WAYLAND_DISPLAY= timeout 60 dbus-run-session -- sh -c '"
                                "printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
                                "QUILLET_SECRET_CHILD=1 exec \"$0\" --gtest_filter=SecretStoreLockedItem.*' '" +
                                self + "' >&2";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    remove_daemon_home(home);
    return;
  }
  // Stored while the keyring is still open, so the item surely exists afterwards. A null answer to
  // the read below would then claim that the secret was never set.
  ASSERT_TRUE(secret_set(kToken, "kept").ok);
  lock_default_collection();
  const std::string unavailable = "Couldn't access platform secure storage: ";
  const auto got = secret_get(kToken);
  EXPECT_EQ(got.value.get<std::string>().rfind("Could not read the system keychain: " + unavailable, 0), 0u)
      << got.value;
  const auto removed = secret_delete(kToken);
  EXPECT_EQ(removed.value.get<std::string>().rfind("Could not remove from the system keychain: " + unavailable, 0), 0u)
      << removed.value;
  // Overwriting must fail as well; only the opening of the sentence is fixed here, not the cause
  // that follows it.
  const auto set = secret_set(kToken, "new");
  EXPECT_FALSE(set.ok);
  EXPECT_EQ(set.value.get<std::string>().rfind("Could not save to the system keychain: ", 0), 0u) << set.value;
}

}  // namespace
}  // namespace quillet
