// The running shell: the one window, its web view and what the adapters
// share. Only src/shell knows GTK and WebKit.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/shell_config.h"
#include "lib/command_request.h"
#include "lib/menu_model.h"
#include "lib/window_state.h"

namespace quillet {

class WindowStateTracker;

struct Shell {
  const ShellConfig* config = nullptr;
  bool automation = false;
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* menu_bar = nullptr;
  GtkAccelGroup* accels = nullptr;
  std::string config_dir;
  std::string data_dir;
  std::unique_ptr<WindowStateTracker> window_state;
  int exit_status = 0;
};

// Web view (web_view.cpp)
WebKitWebContext* create_web_context(Shell& shell);
WebKitWebView* create_web_view(Shell& shell);
std::string start_url(const Shell& shell);

// Schemes
void register_app_scheme(Shell& shell);
void register_ipc_scheme(Shell& shell);

/// Answers one page call: the application's commands and the shell's
/// plug-in commands. Nothing when no command has that name.
std::optional<CommandAnswer> route_page_call(Shell& shell, const CommandRequest& request);

// Events (events.cpp)
/// The script that hands an app-wide event to the page's emitter; name and
/// payload are JSON-encoded, never pasted in as text.
std::string event_script(const std::string& name, const nlohmann::json& payload);
/// Sends an app-wide event to the page. Safe from any thread.
void emit_event(Shell& shell, const std::string& name, const nlohmann::json& payload);
/// The page-side emitter injected at document start.
extern const char* const kEmitterScript;

// Menu (menu_bar.cpp)
/// Builds a GTK menu bar for `model`; activations of custom items go to
/// handle_menu_event, standard ones are carried out by the shell.
GtkWidget* build_menu_bar(Shell& shell, const MenuModel& model);
void handle_menu_event(Shell& shell, const std::string& item_id);
/// The setup hook: installs the standard menu with the application's own
/// Undo and Redo. Never fails the start.
void install_edit_menu(Shell& shell);

int run_shell(const ShellConfig& config, int argc, char** argv);

}  // namespace quillet
