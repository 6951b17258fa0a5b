// Start-up: the configuration on its own thread, then GTK, the window
// "main" on the embedded start page, its saved state, and the setup hook.
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "lib/startup.h"
#include "lib/glib_ptr.h"
#include "shell/paths.h"
#include "shell/shell.h"
#include "shell/window_state_tracker.h"
#include "updates/program_install.h"

namespace quillet {
namespace {

constexpr int kFatalStatus = 101;

[[noreturn]] void fatal(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(kFatalStatus);
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, WindowIcon::kSize,
                                                WindowIcon::kSize, WindowIcon::kSize * 4);
  g_bytes_unref(bytes);
  gtk_window_set_default_icon(pixbuf);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

// The interface's desk colour (the stylesheet's --ui-bg).
constexpr GdkRGBA kDeskColour{0x1c / 255.0, 0x1a / 255.0, 0x17 / 255.0, 1.0};

void paint_desk_colour(GtkWidget* window) {
  // The menu bar sits on the dark desk too: with the light theme variant its
  // labels were dark grey on near-black and could hardly be read.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new(), adopt);
  gtk_css_provider_load_from_data(css.get(), "window.quillet-main { background-color: #1c1a17; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(gtk_widget_get_style_context(window), "quillet-main");
}

void create_main_window(Shell& shell) {
  const WindowConfig& wc = shell.config->windows.front();
  GtkWidget* window = gtk_application_window_new(shell.app);
  shell.window = GTK_WINDOW(window);
  gtk_window_set_title(shell.window, wc.title.c_str());
  gtk_window_set_resizable(shell.window, wc.resizable);
  gtk_window_set_decorated(shell.window, wc.decorations);
  gtk_window_set_role(shell.window, wc.label.c_str());
  set_icon(shell.window, shell.config->icon);

  // The page loads first: its web and network processes start while the
  // menu bar and the saved window state are set up, not after them.
  create_web_context(shell);
  WebKitWebView* view = create_web_view(shell);
  webkit_web_view_set_background_color(view, &kDeskColour);
  webkit_web_view_load_uri(view, start_url(shell).c_str());

  shell.accels = GObjectPtr<GtkAccelGroup>(gtk_accel_group_new(), adopt);
  gtk_window_add_accel_group(shell.window, shell.accels.get());

  // The window and the web view carry the desk's dark colour from their
  // first frame, so the start shows no light area before the page paints.
  paint_desk_colour(window);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The standard menu first; the setup hook then puts in the app's own.
  shell.menu_bar = build_menu_bar(shell, standard_menu(shell.config->product_name, shell.config->version));
  gtk_box_pack_start(GTK_BOX(box), shell.menu_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), create_stopped_bar(shell), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  // The configured sizes are the web view's inner size, as the page sees
  // it: the window adds the menu bar's height above the view.
  // A hidden widget asks for no room, so the bar is shown before it is measured.
  gtk_widget_show_all(shell.menu_bar);
  int bar_height = 0;
  gtk_widget_get_preferred_height(shell.menu_bar, nullptr, &bar_height);
  GdkGeometry hints{};
  hints.min_width = wc.min_width;
  hints.min_height = wc.min_height + bar_height;
  gtk_window_set_geometry_hints(shell.window, nullptr, &hints, GDK_HINT_MIN_SIZE);

  shell.window_state = std::make_unique<WindowStateTracker>(shell.config_dir);
  WindowGeometry defaults;
  defaults.width = wc.width;
  defaults.height = wc.height;
  shell.window_state->restore_and_track(shell.window, wc.label, defaults, wc.min_width, wc.min_height, bar_height);

  // Closing the window destroys it and its web view while the loop may
  // still deliver events or menu work; those then find null, not freed
  // memory.
  g_object_add_weak_pointer(G_OBJECT(shell.window), reinterpret_cast<gpointer*>(&shell.window));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_window_delete), &shell);
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&shell.view));
  g_object_add_weak_pointer(G_OBJECT(shell.stopped_bar), reinterpret_cast<gpointer*>(&shell.stopped_bar));

  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  install_edit_menu(shell);
}

void ensure_window(Shell& shell) {
  if (shell.window) {
    gtk_window_present(shell.window);
    return;
  }
  // The window was made and has been closed: the app is ending, and a
  // late request must not build a second web context on the same data.
  if (shell.window_state) return;
  try {
    register_url_scheme(*shell.config);
    create_main_window(shell);
  } catch (const std::exception& e) {
    fatal(std::string("error while running application: ") + e.what());
  }
}

void on_activate(GApplication*, gpointer data) noexcept { ensure_window(*static_cast<Shell*>(data)); }

// Links given on the command line, to this instance or handed over by a
// second start.
void on_open(GApplication*, GFile** files, gint n_files, const gchar*, gpointer data) noexcept {
  auto* shell = static_cast<Shell*>(data);
  std::vector<std::string> urls;
  for (gint i = 0; i < n_files; ++i) {
    gchar* uri = g_file_get_uri(files[i]);
    urls.emplace_back(uri);
    g_free(uri);
  }
  if (!shell->window) {
    shell->start_links = urls;
    ensure_window(*shell);
  } else {
    gtk_window_present(shell->window);
    // A page that is still starting has not subscribed yet: the link waits
    // with the start links, the newest delivery replacing an older one.
    if (shell->links_taken) deliver_deep_links(*shell, urls);
    else shell->start_links = urls;
  }
}

void on_shutdown(GApplication*, gpointer data) noexcept {
  auto* shell = static_cast<Shell*>(data);
  if (shell->window_state) shell->window_state->save();
  // Nothing runs for the shell once it is gone: a waiting sign-in ends
  // without an event, and a write in progress is finished, not cut.
  shell->sign_in_listeners.stop();
  shell->commands.close();
}

}  // namespace

int run_shell(const ShellConfig& config, int argc, char** argv) {
  Shell shell;
  shell.config = &config;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) shell.automation = true;
    else args.push_back(argv[i]);
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    fatal("error while running application: cannot open the display (is DISPLAY set?)");
  }
  shell.config_dir = app_config_dir(config.identifier);
  shell.data_dir = app_data_dir(config.identifier);

  shell.grants = build_grant_table();
  shell.open_url_scope = build_open_url_scope();

  // One instance per user: a second start hands its links to the first.
  shell.app = gtk_application_new(config.identifier.c_str(), G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(shell.app, "activate", G_CALLBACK(on_activate), &shell);
  g_signal_connect(shell.app, "open", G_CALLBACK(on_open), &shell);
  g_signal_connect(shell.app, "shutdown", G_CALLBACK(on_shutdown), &shell);
  args.push_back(nullptr);
  // Named now: after an update has replaced the file, /proc/self/exe still
  // names the old, deleted program, and the restart must start the new one.
  const std::string program = running_program_path();
  const int status = g_application_run(G_APPLICATION(shell.app), static_cast<int>(args.size()) - 1, args.data());
  g_object_unref(shell.app);
  shell.window_state.reset();
  if (shell.view) g_object_remove_weak_pointer(G_OBJECT(shell.view), reinterpret_cast<gpointer*>(&shell.view));
  if (shell.stopped_bar) {
    g_object_remove_weak_pointer(G_OBJECT(shell.stopped_bar), reinterpret_cast<gpointer*>(&shell.stopped_bar));
  }
  if (shell.window) {
    g_object_remove_weak_pointer(G_OBJECT(shell.window), reinterpret_cast<gpointer*>(&shell.window));
  }
  if (shell.restart_requested) {
    // The window state is saved; start afresh as the same program with the
    // same arguments (the bus name went with the old connection).
    execv(program.empty() ? "/proc/self/exe" : program.c_str(), argv);
    fatal(std::string("error while restarting the application: ") + g_strerror(errno));
  }
  return shell.exit_status != 0 ? shell.exit_status : status;
}

}  // namespace quillet

namespace app {

/// Builds and runs the shell; ends the process with the loop's status.
[[noreturn]] void run(int argc, char** argv) {
  using namespace quillet;
  std::string error;
  auto config = build_config_on_startup_thread(
      [] {
        before_config_build();
        return build_app_context(embedded_asset_table());
      },
      error);
  if (!config) fatal("Vellora Quillet: creating the generated configuration failed: " + error);
  std::exit(run_shell(*config, argc, argv));
}

}  // namespace app
