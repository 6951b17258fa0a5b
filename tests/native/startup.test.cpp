/*
 * Checks that the configuration is built by a callback on a thread of its own, with a failure
 * handed back as text, and pins the values of that configuration and the shape of the drawn window
 * icon.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>

#include "config/build_settings.h"
#include "config/shell_config.h"
#include "lib/startup.h"

namespace quillet {
namespace {

TEST(StartupThread, BuildsOnAThreadWithAnEightMebibyteStack) {
  std::string error;
  std::size_t stack = 0;
  const pthread_t caller = pthread_self();
  bool other_thread = false;
  // The builder measures its own thread from the inside and writes to the locals above, so reading
  // them afterwards relies on the call returning only once the builder has finished.
  auto config = build_config_on_startup_thread(
      [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        other_thread = !pthread_equal(pthread_self(), caller);
        return ShellConfig{};
      },
      error);
  ASSERT_TRUE(config);
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(stack, 8u * 1024u * 1024u);
  EXPECT_EQ(error, "");
}

TEST(StartupThread, AFailedBuilderGivesNoConfigAndItsReport) {
  std::string error;
  // An exception that left a thread's function would end the process, so its text has to come back
  // through error. The return type is spelled out because a body that only throws would deduce
  // void.
  auto config = build_config_on_startup_thread([]() -> ShellConfig { throw std::runtime_error("boom"); }, error);
  EXPECT_FALSE(config);
  EXPECT_EQ(error, "boom");
}

TEST(ShellConfiguration, HoldsTheWindowAndPlugInSettings) {
  const AssetTable none{};
  const ShellConfig c = build_app_context(none);
  EXPECT_EQ(c.product_name, "Vellora Quillet");
  EXPECT_EQ(c.version, kAppVersion);
  EXPECT_EQ(c.identifier, kAppIdentifier);
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Vellora: Quillet");
  EXPECT_EQ(w.width, 1360);
  EXPECT_EQ(w.height, 900);
  EXPECT_EQ(w.min_width, 960);
  EXPECT_EQ(w.min_height, 640);
  EXPECT_EQ(c.deep_link_schemes, std::vector<std::string>{"quillet"});
  ASSERT_EQ(c.updater.endpoints.size(), 1u);
  EXPECT_EQ(c.updater.endpoints[0].rfind("https://", 0), 0u);
  EXPECT_NE(c.updater.endpoints[0].find("/vellora/latest.json"), std::string::npos);
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
}

TEST(ShellConfiguration, WindowIconHasTransparentCornersAndAnOpaqueMiddle) {
  const WindowIcon icon = draw_window_icon();
  // Four bytes per pixel, row by row, alpha last: the middle is byte (16 * 32 + 16) * 4 + 3 = 2115
  // of 4096.
  auto alpha = [&](int x, int y) { return icon.rgba[(y * WindowIcon::kSize + x) * 4 + 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(alpha(x, y), 0);
  EXPECT_EQ(alpha(16, 16), 255);
  EXPECT_EQ(icon.rgba.size(), 4096u);
}

}  // namespace
}  // namespace quillet
