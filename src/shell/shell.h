// The running shell: the one window, its web view and what the adapters
// share. Only src/shell knows GTK and WebKit.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/grant_table.h"
#include "cloud/oauth_listener.h"
#include "config/shell_config.h"
#include "lib/command_request.h"
#include "lib/command_runner.h"
#include "lib/glib_ptr.h"
#include "lib/menu_model.h"
#include "lib/part_transfer.h"
#include "lib/web_process_recovery.h"
#include "lib/window_state.h"

namespace quillet {

class WindowStateTracker;

/// What the shell creates it owns; the window and its view belong to GTK
/// and are watched through weak pointers.
struct Shell {
  const ShellConfig* config = nullptr;
  bool automation = false;
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  GObjectPtr<WebKitWebContext> context;
  WebKitWebView* view = nullptr;
  GtkWidget* menu_bar = nullptr;
  GObjectPtr<GtkAccelGroup> accels;
  std::string config_dir;
  std::string data_dir;
  std::unique_ptr<WindowStateTracker> window_state;
  int exit_status = 0;
  bool restart_requested = false;
  std::vector<std::string> start_links;
  // Set once the page has asked for its start links; until then a link
  // handed over by a second start is kept as the start links, as the page
  // has nobody listening for it yet.
  bool links_taken = false;
  GrantTable grants;
  UrlScope open_url_scope;
  /// Runs the application's command bodies off the main loop.
  CommandRunner commands;
  SignInListeners sign_in_listeners;
  /// Reloads the page after its web process ends unexpectedly, once per while.
  WebProcessRecovery recovery;
  /// Page calls whose body or answer is crossing the channel in parts.
  PartTransfers transfers;
  /// Says why the page stopped when it is not reloaded; hidden otherwise.
  GtkWidget* stopped_bar = nullptr;
  GtkWidget* stopped_label = nullptr;
  /// Quitting or closing the window: first the page writes its pending saves.
  enum class Ending { Running, WaitingForSaves, SavesWritten };
  Ending ending = Ending::Running;
  /// The end asked for quits the app, not only closes the window.
  bool end_quits_app = false;
  guint end_timer = 0;
};

// Web view (web_view.cpp)
WebKitWebContext* create_web_context(Shell& shell);
WebKitWebView* create_web_view(Shell& shell);
std::string start_url(const Shell& shell);
/// The bar above the page that says why it stopped, hidden until then.
GtkWidget* create_stopped_bar(Shell& shell);

// Schemes
void register_app_scheme(Shell& shell);
void register_ipc_scheme(Shell& shell);

/// Answers a page call exactly once, now or later (dialogs answer when the
/// user has chosen).
using Responder = std::function<void(const CommandAnswer&)>;

/// Routes one page call: shell plug-in commands ("area:command") through
/// the grant check, then the application's own commands. `local` tells
/// whether the caller is the start page's own content in window "main";
/// `place` is the call's place in the command order, taken on its arrival.
void route_page_call(Shell& shell, CommandRequest request, bool local, Responder respond, CommandPlace place = {});

/// The shell's plug-in commands. False when this shell does not implement
/// the key (the caller then answers the not-found text).
bool run_plugin_command(Shell& shell, const CommandRequest& request, const Responder& respond);

/// The links the app was started with, and the ones handed to it later.
void deliver_deep_links(Shell& shell, const std::vector<std::string>& urls);

// Events (events.cpp)
/// The script that hands an app-wide event to the page's emitter; name and
/// payload are JSON-encoded, never pasted in as text.
std::string event_script(const std::string& name, const nlohmann::json& payload);
/// Sends an app-wide event to the page. Safe from any thread.
void emit_event(Shell& shell, const std::string& name, const nlohmann::json& payload);
/// The page-side emitter injected at document start.
extern const char* const kEmitterScript;
/// The link-click rule injected at document start, for the opener's scope.
std::string opener_script(const UrlScope& scope);

/// Makes this executable the user's handler of the configured schemes when
/// no handler is set.
void register_url_scheme(const ShellConfig& config);

// Ending (end_after_saves.cpp)
/// Quits the app (or closes its window) once the page has written the saves
/// still waiting for their timers; the window's delete-event and the restart
/// come here too.
void end_after_pending_saves(Shell& shell, bool quit_app);
/// The window's delete-event: held back until the page's saves are written.
gboolean on_window_delete(GtkWidget* window, GdkEvent* event, gpointer shell) noexcept;

// Menu (menu_bar.cpp)
/// Builds a GTK menu bar for `model`; activations of custom items go to
/// handle_menu_event, standard ones are carried out by the shell.
GtkWidget* build_menu_bar(Shell& shell, const MenuModel& model);
void handle_menu_event(Shell& shell, const std::string& item_id);
/// The setup hook: installs the standard menu with the application's own
/// Undo and Redo. Never fails the start.
void install_edit_menu(Shell& shell);

/// A start address other than the embedded start page. The shipped
/// executable has none; a test executable uses it to put a page of another
/// origin into the window and prove that page is refused.
std::optional<std::string> start_url_override();

/// Runs just before the configuration is built. The shipped executable does
/// nothing; a test executable uses it to make the build fail and prove the
/// start then ends cleanly, before any window.
void before_config_build();

int run_shell(const ShellConfig& config, int argc, char** argv);

}  // namespace quillet
