// Which code answers a page call: the shell's plug-in commands first (they
// are checked against the grant table), then the application's own.
#include "lib/command_table.h"
#include "shell/paths.h"
#include "shell/shell.h"

namespace quillet {
namespace {

struct PrintJob {
  GtkWindow* window;
  WebKitWebView* view;
};

gboolean run_print_dialog(gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  WebKitPrintOperation* op = webkit_print_operation_new(job->view);
  webkit_print_operation_run_dialog(op, job->window);
  g_object_unref(op);
  return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<CommandAnswer> route_page_call(Shell& shell, const CommandRequest& request) {
  CommandHost host;
  host.app_data_dir = shell.data_dir;
  host.desktop_dir = desktop_dir();
  host.emit_event = [&shell](const std::string& name, const nlohmann::json& payload) {
    emit_event(shell, name, payload);
  };
  // The call answers once the print dialog is on its way; the dialog runs
  // from the main loop, so the page is not held while the user picks.
  host.print_calling_view = [&shell]() -> std::optional<std::string> {
    if (!shell.view || !shell.window) return "The window is not ready to print.";
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_print_dialog, new PrintJob{shell.window, shell.view},
                    [](gpointer p) { delete static_cast<PrintJob*>(p); });
    return std::nullopt;
  };
  return dispatch_command(request, host);
}

}  // namespace quillet
