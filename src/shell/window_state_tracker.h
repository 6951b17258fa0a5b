// Restores a window's saved size, position and maximized flag when it is
// created, follows them while it lives, and writes them on exit.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <string>

#include "lib/window_state.h"

namespace quillet {

class WindowStateTracker {
 public:
  /// Reads ".window-state.json" from `config_dir`; a missing or damaged file
  /// means defaults.
  explicit WindowStateTracker(std::string config_dir);
  ~WindowStateTracker();
  WindowStateTracker(const WindowStateTracker&) = delete;
  WindowStateTracker& operator=(const WindowStateTracker&) = delete;

  /// Applies the saved state of `label` (else `defaults`) to a window not
  /// yet shown, then follows it. Sizes, saved and given, are the inner size
  /// of the web view: the window is `bar_height` pixels taller, for the menu
  /// bar above the view.
  void restore_and_track(GtkWindow* window, const std::string& label, const WindowGeometry& defaults, int min_width,
                         int min_height, int bar_height);
  /// Writes the file.
  void save() const;
  bool is_fullscreen() const { return fullscreen_; }

 private:
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  void capture(GtkWindow* window);

  std::string path_;
  std::map<std::string, WindowGeometry> state_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  bool fullscreen_ = false;
  bool maximized_ = false;
  int bar_height_ = 0;
};

}  // namespace quillet
