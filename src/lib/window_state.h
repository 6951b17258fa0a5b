// The saved size, position and maximized flag of each window, kept in
// ".window-state.json" in the configuration folder. Reading never fails: a
// missing or damaged file means defaults.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct WindowGeometry {
  int width = 0;  // inner size, logical pixels
  int height = 0;
  std::optional<int> x;  // outer position; absent: the window manager places it
  std::optional<int> y;
  bool maximized = false;
};

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

inline constexpr const char* kWindowStateFile = ".window-state.json";

/// Parses the file's text; anything unreadable (bad JSON, wrong types,
/// non-positive sizes) leaves that window out.
std::map<std::string, WindowGeometry> parse_window_state(std::string_view text);

std::string serialize_window_state(const std::map<std::string, WindowGeometry>& state);

/// The geometry to open a window with: the saved one where usable, sizes
/// held to the minimum, and the position dropped when the window's title
/// bar area would not be on any screen (a monitor that was unplugged).
WindowGeometry geometry_to_restore(const std::optional<WindowGeometry>& saved, const WindowGeometry& defaults,
                                   int min_width, int min_height, const std::vector<ScreenRect>& screens);

}  // namespace quillet
