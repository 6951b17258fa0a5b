/*
 * Converts window geometry to and from JSON and fits a saved geometry to the screens present.
 * Parsing skips a bad entry and keeps the others, so one damaged window does not cost the rest. A
 * position counts only as a pair: parsing and writing both leave out an x without a y.
 */
#include "lib/window_state.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace quillet {
namespace {

using nlohmann::json;

std::optional<int> int_member(const json& obj, const char* key) {
  auto it = obj.find(key);
  // A float such as 800.0 is not an integer here and counts as absent.
  if (it == obj.end() || !it->is_number_integer()) return std::nullopt;
  const auto v = it->get<long long>();
  if (v < -1'000'000 || v > 1'000'000) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

std::map<std::string, WindowGeometry> parse_window_state(std::string_view text) {
  std::map<std::string, WindowGeometry> out;
  // A syntax error gives a discarded value, which is not an object, so the map comes back empty.
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return out;
  for (const auto& [label, value] : doc.items()) {
    if (!value.is_object()) continue;
    const auto w = int_member(value, "width");
    const auto h = int_member(value, "height");
    if (!w || !h || *w <= 0 || *h <= 0) continue;
    WindowGeometry g;
    g.width = *w;
    g.height = *h;
    g.x = int_member(value, "x");
    g.y = int_member(value, "y");
    if (!g.x || !g.y) g.x = g.y = std::nullopt;
    auto m = value.find("maximized");
    g.maximized = m != value.end() && m->is_boolean() && m->get<bool>();
    out.emplace(label, g);
  }
  return out;
}

std::string serialize_window_state(const std::map<std::string, WindowGeometry>& state) {
  json doc = json::object();
  for (const auto& [label, g] : state) {
    json w = {{"width", g.width}, {"height", g.height}, {"maximized", g.maximized}};
    if (g.x && g.y) {
      w["x"] = *g.x;
      w["y"] = *g.y;
    }
    doc[label] = w;
  }
  return doc.dump(2);
}

WindowGeometry geometry_to_restore(const std::optional<WindowGeometry>& saved, const WindowGeometry& defaults,
                                   int min_width, int min_height, const std::vector<ScreenRect>& screens) {
  WindowGeometry g = saved.value_or(defaults);
  // Raised before the screen test, which measures with the final width.
  g.width = std::max(g.width, min_width);
  g.height = std::max(g.height, min_height);
  if (g.x && g.y) {
    // The top strip of the window (where it is grabbed to move it) must
    // overlap a screen by a usable amount, or the window could not be found.
    constexpr int kGrip = 40;
    const bool visible = std::any_of(screens.begin(), screens.end(), [&](const ScreenRect& s) {
      const int left = std::max(*g.x, s.x);
      const int right = std::min(*g.x + g.width, s.x + s.width);
      const int top = std::max(*g.y, s.y);
      const int bottom = std::min(*g.y + kGrip, s.y + s.height);
      // On a 1920-wide screen at 0,0, a window at x = 1900 overlaps by 20 and fails; y = -20
      // leaves 20 rows and passes, y = -21 does not. A single screen must meet both limits, and
      // with no screens the position is dropped.
      return right - left >= kGrip && bottom - top >= kGrip / 2;
    });
    if (!visible) g.x = g.y = std::nullopt;
  }
  return g;
}

}  // namespace quillet
