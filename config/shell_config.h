// The configuration the shell starts from: fixed at build time, built once
// on the start-up thread, read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/asset_table.h"

namespace quillet {

struct WindowConfig {
  std::string label = "main";
  std::string start_page = "index.html";
  std::string title = "Vellora: Quillet";
  int width = 1360;
  int height = 900;
  int min_width = 960;
  int min_height = 640;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool maximized = false;
  bool file_drops = true;
  bool zoom_hotkeys = false;
  bool link_previews = true;
  bool private_data = false;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of a minisign public-key file
  std::string windows_install_mode = "passive";
};

/// The 32 × 32 RGBA icon every window gets unless it has its own.
struct WindowIcon {
  static constexpr int kSize = 32;
  std::array<std::uint8_t, kSize * kSize * 4> rgba;
};

struct ShellConfig {
  std::string product_name = "Vellora Quillet";
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::string release_csp;
  std::string dev_csp;
  std::string dev_url = "http://localhost:1420";
  std::vector<std::string> deep_link_schemes;
  UpdaterConfig updater;
  WindowIcon icon;
  const AssetTable* assets = nullptr;
};

/// Fills the configuration from build-time constants. No input, no branch on
/// the environment, no file or network access.
ShellConfig build_app_context(const AssetTable& assets);

/// The application's emblem, drawn into the window icon's pixels.
WindowIcon draw_window_icon();

}  // namespace quillet
