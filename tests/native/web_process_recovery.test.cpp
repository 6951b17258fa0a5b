/*
 * Checks when an ended page process leads to a reload and when to a reason instead, and how the
 * address to reopen is marked.
 */
#include <gtest/gtest.h>

#include "lib/web_process_recovery.h"

namespace quillet {
namespace {

// Times are passed in microseconds.
constexpr std::int64_t kSecond = 1'000'000;

TEST(WebProcessRecovery, ReloadsOnceThenShowsWhyWhenItEndsAgainSoon) {
  WebProcessRecovery recovery;
  EXPECT_TRUE(recovery.on_end(WebProcessEnd::crashed, 100 * kSecond).reload);
  // 59 seconds after the reload at 100, so still within the minute.
  const RecoveryStep again = recovery.on_end(WebProcessEnd::out_of_memory, 159 * kSecond);
  EXPECT_FALSE(again.reload);
  EXPECT_EQ(again.reason, "Quillet stopped again because it ran out of memory.");
  // Giving up does not count as a reload: the window still waits a minute after the last one.
  EXPECT_FALSE(recovery.on_end(WebProcessEnd::crashed, 159 * kSecond + 1).reload);
}

TEST(WebProcessRecovery, ReloadsAgainAfterALongWhile) {
  WebProcessRecovery recovery;
  EXPECT_TRUE(recovery.on_end(WebProcessEnd::crashed, 0).reload);
  // Exactly 60 seconds is long enough. This reload restarts the wait, so the end at 61 comes only
  // one second after it.
  EXPECT_TRUE(recovery.on_end(WebProcessEnd::crashed, 60 * kSecond).reload);
  const RecoveryStep soon = recovery.on_end(WebProcessEnd::crashed, 61 * kSecond);
  EXPECT_FALSE(soon.reload);
  EXPECT_EQ(soon.reason, "Quillet stopped again because its page process crashed.");
}

TEST(WebProcessRecovery, ReopenedUrlKeepsQueryAndFragment) {
  EXPECT_EQ(reopened_url("app://localhost/index.html"), "app://localhost/index.html?reopened=1");
  // The mark goes before "#", since text after it would belong to the fragment.
  EXPECT_EQ(reopened_url("http://127.0.0.1:5/x?a=b#top"), "http://127.0.0.1:5/x?a=b&reopened=1#top");
}

}  // namespace
}  // namespace quillet
