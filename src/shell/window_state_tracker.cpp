#include "shell/window_state_tracker.h"

#include <glib/gstdio.h>

#include <vector>

#include "lib/glib_ptr.h"

namespace quillet {

WindowStateTracker::WindowStateTracker(std::string config_dir) : path_(std::move(config_dir) + "/" + kWindowStateFile) {
  gchar* text = nullptr;
  gsize len = 0;
  if (g_file_get_contents(path_.c_str(), &text, &len, nullptr)) {
    state_ = parse_window_state(std::string_view(text, len));
    g_free(text);
  }
}

WindowStateTracker::~WindowStateTracker() {
  // Closing the window destroys it before the tracker goes; the weak
  // pointer is then already null and there is nothing to disconnect.
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
}

void WindowStateTracker::restore_and_track(GtkWindow* window, const std::string& label, const WindowGeometry& defaults,
                                           int min_width, int min_height, int bar_height) {
  std::vector<ScreenRect> screens;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle r;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    screens.push_back({r.x, r.y, r.width, r.height});
  }
  std::optional<WindowGeometry> saved;
  if (auto it = state_.find(label); it != state_.end()) saved = it->second;
  const WindowGeometry g = geometry_to_restore(saved, defaults, min_width, min_height, screens);

  gtk_window_set_default_size(window, g.width, g.height + bar_height);
  if (g.x && g.y) gtk_window_move(window, *g.x, *g.y);
  if (g.maximized) gtk_window_maximize(window);

  label_ = label;
  bar_height_ = bar_height;
  window_ = window;
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  maximized_ = g.maximized;
  state_[label] = g;
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), this);
}

void WindowStateTracker::capture(GtkWindow* window) {
  // Size and position are those of the normal window: while it is
  // maximized or full screen they stay as they were before.
  if (maximized_ || fullscreen_) return;
  WindowGeometry& g = state_[label_];
  int w = 0, h = 0, x = 0, y = 0;
  gtk_window_get_size(window, &w, &h);
  gtk_window_get_position(window, &x, &y);
  if (w > 0 && h > bar_height_) {
    g.width = w;
    g.height = h - bar_height_;
  }
  g.x = x;
  g.y = y;
}

gboolean WindowStateTracker::on_configure(GtkWidget* w, GdkEventConfigure*, gpointer self) {
  static_cast<WindowStateTracker*>(self)->capture(GTK_WINDOW(w));
  return FALSE;
}

gboolean WindowStateTracker::on_state(GtkWidget*, GdkEventWindowState* ev, gpointer self) {
  auto* t = static_cast<WindowStateTracker*>(self);
  t->maximized_ = ev->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  t->fullscreen_ = ev->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  t->state_[t->label_].maximized = t->maximized_;
  return FALSE;
}

void WindowStateTracker::save() const {
  const std::string text = serialize_window_state(state_);
  // g_file_set_contents writes a temporary sibling and renames it over the
  // file, so a crash never leaves half a file behind.
  GErrorGuard err;
  if (!g_file_set_contents(path_.c_str(), text.c_str(), static_cast<gssize>(text.size()), err.out())) {
    g_warning("could not save the window state: %s", err.message());
  }
}

}  // namespace quillet
