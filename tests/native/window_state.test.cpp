/*
 * Checks that window geometry survives being written as text and read back, and that what is
 * restored fits the screens. Damaged text yields no entry, which geometry_to_restore then answers
 * with the defaults. A stored position is kept only when it can be reached, and a stored size is
 * raised to the minimum.
 */
#include <gtest/gtest.h>

#include "lib/window_state.h"

namespace quillet {
namespace {

const std::vector<ScreenRect> kScreen{{0, 0, 1920, 1080}};
const WindowGeometry kDefaults{1360, 900, std::nullopt, std::nullopt, false};

TEST(WindowState, RoundTripsSizePositionAndMaximized) {
  std::map<std::string, WindowGeometry> state{{"main", {1000, 700, 40, 60, true}}};
  auto back = parse_window_state(serialize_window_state(state));
  ASSERT_EQ(back.count("main"), 1u);
  const auto& g = back["main"];
  EXPECT_EQ(g.width, 1000);
  EXPECT_EQ(g.height, 700);
  EXPECT_EQ(g.x, 40);
  EXPECT_EQ(g.y, 60);
  EXPECT_TRUE(g.maximized);
}

class DamagedFile : public ::testing::TestWithParam<const char*> {};

TEST_P(DamagedFile, MeansDefaults) {
  auto state = parse_window_state(GetParam());
  EXPECT_EQ(state.count("main"), 0u);
  const auto g = geometry_to_restore(std::nullopt, kDefaults, 960, 640, kScreen);
  EXPECT_EQ(g.width, 1360);
  EXPECT_FALSE(g.x);
}

// One bad value drops the whole entry, even beside a good height. 1e300 is a valid JSON number but
// far beyond an int.
INSTANTIATE_TEST_SUITE_P(Texts, DamagedFile,
                         ::testing::Values("", "{", "null", "[]", "{\"main\": 5}",
                                           "{\"main\": {\"width\": \"wide\", \"height\": 900}}",
                                           "{\"main\": {\"width\": -3, \"height\": 900}}",
                                           "{\"main\": {\"width\": 1e300, \"height\": 900}}", "\xff\xfe garbage"));

TEST(WindowState, PositionOffEveryScreenIsDropped) {
  const WindowGeometry off{1000, 700, 5000, 4000, false};
  const auto g = geometry_to_restore(off, kDefaults, 960, 640, kScreen);
  EXPECT_FALSE(g.x);
  EXPECT_EQ(g.width, 1000);
  // From y = -600 a height of 700 still shows the lowest 100 pixels, but the window could not be
  // dragged back, so the position goes.
  const WindowGeometry above{1000, 700, 100, -600, false};  // title bar above the screen
  EXPECT_FALSE(geometry_to_restore(above, kDefaults, 960, 640, kScreen).x);
  // x = 2000 lies past the first screen's 1920 but inside the second, which spans 1920 to 3200.
  const WindowGeometry second{1000, 700, 2000, 100, false};
  const std::vector<ScreenRect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  EXPECT_EQ(geometry_to_restore(second, kDefaults, 960, 640, two).x, 2000);
}

TEST(WindowState, SizeBelowTheMinimumIsRaised) {
  // Each side is raised on its own, and the position is kept.
  const WindowGeometry tiny{100, 50, 10, 10, false};
  const auto g = geometry_to_restore(tiny, kDefaults, 960, 640, kScreen);
  EXPECT_EQ(g.width, 960);
  EXPECT_EQ(g.height, 640);
  EXPECT_EQ(g.x, 10);
}

}  // namespace
}  // namespace quillet
