/*
 * Pins down what the application's own pages may do: which command keys may be called from which
 * window and kind of content, and which addresses may be opened. One table, built once, feeds both
 * the row-by-row call checks and the test that walks every grant, while the address checks build
 * their own scope for each row. The glob tests at the end cover the star matching by itself,
 * without either of them.
 */
#include <gtest/gtest.h>

#include "config/grant_table.h"

namespace quillet {
namespace {

// Built during static initialization, before main runs, so building it must not rely on
// namespace-scope objects of other source files, whose order of initialization is not fixed.
const GrantTable kTable = build_grant_table();

struct Call {
  const char* key;
  const char* window;
  ContentKind content;
  bool allowed;
};

class CallCheck : public ::testing::TestWithParam<Call> {};

TEST_P(CallCheck, AllowsOnlyGrantedKeysFromMainAndLocalContent) {
  const auto& c = GetParam();
  EXPECT_EQ(check_call(kTable, c.key, c.window, "", c.content).has_value(), c.allowed) << c.key;
}

// The first six rows are granted. The next three take the granted window:set_fullscreen and change
// one thing each: another window, another letter case, remote content. The remaining rows keep
// main and local content, so their refusal can only come from the key.
INSTANTIATE_TEST_SUITE_P(Cases, CallCheck,
                         ::testing::Values(Call{"window:set_fullscreen", "main", ContentKind::Local, true},
                                           Call{"window:is_fullscreen", "main", ContentKind::Local, true},
                                           Call{"dialog:save", "main", ContentKind::Local, true},
                                           Call{"opener:open_url", "main", ContentKind::Local, true},
                                           Call{"process:restart", "main", ContentKind::Local, true},
                                           Call{"event:listen", "main", ContentKind::Local, true},
                                           Call{"window:set_fullscreen", "other", ContentKind::Local, false},
                                           Call{"window:set_fullscreen", "Main", ContentKind::Local, false},
                                           Call{"window:set_fullscreen", "main", ContentKind::Remote, false},
                                           Call{"dialog:message", "main", ContentKind::Local, false},
                                           Call{"process:exit", "main", ContentKind::Local, false},
                                           Call{"app:default_window_icon", "main", ContentKind::Local, false},
                                           Call{"window:close", "main", ContentKind::Local, false},
                                           Call{"window:set_title", "main", ContentKind::Local, false},
                                           Call{"fs:write_file", "main", ContentKind::Local, false},
                                           Call{"fs:write", "main", ContentKind::Local, false},
                                           Call{"fs:open", "main", ContentKind::Local, false},
                                           Call{"read_diary", "main", ContentKind::Local, false}));

TEST(GrantTable, GrantsEveryKeyToMainAndLocalContentOnly) {
  // 92 default keys of the core areas and 14 the application adds; the
  // file-access writes are deliberately absent.
  EXPECT_EQ(kTable.size(), 106u);
  for (const auto& [key, grants] : kTable) {
    // Without this stop a key with an empty list would pass unnoticed, as the loop below would
    // have nothing to check.
    ASSERT_FALSE(grants.empty()) << key;
    for (const auto& g : grants) {
      // Compares the whole list, so a second window name or a pattern beside main fails too.
      EXPECT_EQ(g.windows, std::vector<std::string>{"main"}) << key;
      EXPECT_TRUE(g.webviews.empty()) << key;
      EXPECT_EQ(g.content, ContentKind::Local) << key;
    }
  }
  // Two grants cover this one key, and a permitted call answers both of them instead of stopping
  // at the first match.
  EXPECT_EQ(kTable.at("window:is_fullscreen").size(), 2u);
  EXPECT_EQ(check_call(kTable, "window:is_fullscreen", "main", "", ContentKind::Local)->size(), 2u);
}

TEST(GrantTable, RefusalText) {
  EXPECT_EQ(acl_refusal_text("dialog:message"), "Command dialog:message not allowed by ACL");
}

struct Url {
  const char* url;
  bool allowed;
};

class OpenUrlScope : public ::testing::TestWithParam<Url> {};

TEST_P(OpenUrlScope, AllowsMailTelAndWebAddressesOnly) {
  EXPECT_EQ(url_in_scope(build_open_url_scope(), GetParam().url), GetParam().allowed) << GetParam().url;
}

// The refused rows include near misses: an upper-case scheme, a leading blank, a single slash
// after https:, and the empty string.
INSTANTIATE_TEST_SUITE_P(Cases, OpenUrlScope,
                         ::testing::Values(Url{"https://example.com/a?b#c", true}, Url{"http://x", true},
                                           Url{"mailto:someone@example.com", true}, Url{"tel:+4912345", true},
                                           Url{"file:///etc/passwd", false}, Url{"app://localhost/", false},
                                           Url{"javascript:alert(1)", false}, Url{"ftp://host/f", false},
                                           Url{"HTTPS://EXAMPLE.COM", false}, Url{" https://x", false}, Url{"", false},
                                           Url{"https:/x", false}));

// The pattern must cover the whole text: in "abcde" the two stars take "b" and "d", while "a*c"
// fails on "abcd" because the "d" is left over.
TEST(GlobMatch, StarMatchesAnyRunIncludingNone) {
  EXPECT_TRUE(glob_match("a*", "a"));
  EXPECT_TRUE(glob_match("a*c*e", "abcde"));
  EXPECT_FALSE(glob_match("a*c", "abcd"));
  EXPECT_TRUE(glob_match("*", ""));
  EXPECT_FALSE(glob_match("", "x"));
}

}  // namespace
}  // namespace quillet
