// Which code answers a page call. Shell plug-in commands pass the grant
// table first; the application's own commands are for the app's own pages
// only; a page of any other origin is refused everything.
#include "lib/command_table.h"
#include "shell/paths.h"
#include "shell/shell.h"

namespace quillet {
namespace {

gboolean run_print_dialog(gpointer data) {
  // Read when the dialog is due: the window may have closed meanwhile.
  auto* shell = static_cast<Shell*>(data);
  if (!shell->view || !shell->window) return G_SOURCE_REMOVE;
  WebKitPrintOperation* op = webkit_print_operation_new(shell->view);
  webkit_print_operation_run_dialog(op, shell->window);
  g_object_unref(op);
  return G_SOURCE_REMOVE;
}

CommandHost make_host(Shell& shell) {
  CommandHost host;
  host.app_data_dir = shell.data_dir;
  host.desktop_dir = desktop_dir();
  host.emit_event = [&shell](const std::string& name, const nlohmann::json& payload) {
    emit_event(shell, name, payload);
  };
  host.sign_in_listeners = &shell.sign_in_listeners;
  // The call answers once the print dialog is on its way; the dialog runs
  // from the main loop, so the page is not held while the user picks.
  host.print_calling_view = [&shell]() -> std::optional<std::string> {
    if (!shell.view || !shell.window) return "The window is not ready to print.";
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_print_dialog, &shell, nullptr);
    return std::nullopt;
  };
  return host;
}

}  // namespace

void route_page_call(Shell& shell, CommandRequest request, bool local, Responder respond, CommandPlace place) {
  const std::string name = request.name;
  if (!local) return respond(CommandAnswer::failure(acl_refusal_text(name)));
  if (is_plugin_key(name)) {
    const auto label = shell.config->windows.front().label;
    if (!check_call(shell.grants, name, label, "", ContentKind::Local)) {
      return respond(CommandAnswer::failure(acl_refusal_text(name)));
    }
    if (!run_plugin_command(shell, request, respond)) respond(CommandAnswer::failure(command_not_found_text(name)));
    return;
  }
  if (start_command(
          std::move(request), make_host(shell), shell.commands, [respond](CommandAnswer answer) { respond(answer); },
          std::move(place))) {
    return;
  }
  respond(CommandAnswer::failure(command_not_found_text(name)));
}

}  // namespace quillet
