/*
 * Builds the start-up configuration from constants and the asset table, and draws the window icon
 * pixel by pixel. build_app_context adds the table's connect sources to both policies and keeps
 * only a pointer to the table, so `assets` must outlive the configuration and its copies.
 */
#include "config/shell_config.h"

#include <algorithm>
#include <cmath>

#include "config/build_settings.h"
#include "config/csp.h"

namespace quillet {
namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

void put(WindowIcon& icon, int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= WindowIcon::kSize || y >= WindowIcon::kSize) return;
  // Rows follow each other with four bytes per pixel: (1, 2) starts at (2 * 32 + 1) * 4 = 260.
  auto* p = &icon.rgba[(y * WindowIcon::kSize + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

bool inside_rounded(int x, int y, int x0, int y0, int x1, int y1, int radius) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  // Measures from the nearest point of the rectangle shrunk by the radius, so only corners are
  // cut. With radius 7, (2, 2) clamps to (7, 7) and 50 > 49 leaves it out, while (3, 2) gives 41
  // and is in. The sides must be at least two radii long, as std::clamp needs ordered bounds.
  const int cx = std::clamp(x, x0 + radius, x1 - radius);
  const int cy = std::clamp(y, y0 + radius, y1 - radius);
  const int dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= radius * radius;
}

}  // namespace

WindowIcon draw_window_icon() {
  WindowIcon icon{};
  icon.rgba.fill(0);  // fully transparent corners
  const Rgba tile{200, 115, 58, 255}, leather{122, 74, 42, 255}, strap{78, 46, 24, 255}, clasp{224, 178, 74, 255};
  const Rgba edges[] = {{243, 230, 200, 255}, {214, 92, 80, 255}, {92, 150, 200, 255}};
  for (int y = 0; y < WindowIcon::kSize; ++y) {
    for (int x = 0; x < WindowIcon::kSize; ++x) {
      if (!inside_rounded(x, y, 0, 0, 31, 31, 7)) continue;
      // Later tests paint over earlier ones, so their order is the stacking order, with the clasp
      // on top.
      Rgba c = tile;
      if (x >= 7 && x <= 22 && y >= 5 && y <= 26) c = leather;
      if (x >= 23 && x <= 25 && y >= 6 && y <= 25) c = edges[y % 3];  // page edges
      if (y >= 14 && y <= 17 && x >= 6 && x <= 25) c = strap;
      if (std::hypot(x - 22.0, y - 15.5) <= 1.6) c = clasp;
      put(icon, x, y, c);
    }
  }
  return icon;
}

ShellConfig build_app_context(const AssetTable& assets) {
  ShellConfig config;
  config.version = kAppVersion;
  config.identifier = kAppIdentifier;
  config.windows.push_back(WindowConfig{});
  config.release_csp = with_connect_sources(RELEASE_CSP, assets.connect_sources);
  config.dev_csp = with_connect_sources(DEV_CSP, assets.connect_sources);
  config.deep_link_schemes = {"quillet"};
  config.updater.endpoints = {std::string(kUpdateServer) + "/vellora/latest.json"};
  config.updater.pubkey = kUpdatePubkey;
  config.icon = draw_window_icon();
  config.assets = &assets;
  return config;
}

}  // namespace quillet
