// Quitting, closing the window and restarting into an installed update wait
// for the page's pending saves. The page writes a page's text up to 400 ms
// after a change and a note's typing after its pause; destroying the web view
// at once would drop those last words. The page's before-quit function
// (web/shell/before-quit.ts) writes them at once and settles when they are
// stored; the shell ends then, or after kGiveUpSeconds when the page does not
// answer (a hung page, a write that keeps failing), so the app can always be
// ended.
#include "lib/glib_ptr.h"
#include "shell/shell.h"

namespace quillet {
namespace {

constexpr guint kGiveUpSeconds = 5;

constexpr const char* kBeforeQuitScript =
    "const writePending = window.__quilletBeforeQuit;"
    "if (typeof writePending === 'function') await writePending();"
    "return true;";

void finish(Shell& shell) {
  if (shell.ending != Shell::Ending::WaitingForSaves) return;
  shell.ending = Shell::Ending::SavesWritten;
  if (shell.end_timer != 0) {
    g_source_remove(shell.end_timer);
    shell.end_timer = 0;
  }
  if (shell.end_quits_app) g_application_quit(G_APPLICATION(shell.app));
  else if (shell.window) gtk_widget_destroy(GTK_WIDGET(shell.window));
}

void on_page_written(GObject* view, GAsyncResult* result, gpointer data) noexcept {
  // A page that failed or has no such function has nothing more to write.
  GErrorGuard error;
  GObjectPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, error.out()), adopt);
  finish(*static_cast<Shell*>(data));
}

gboolean on_give_up(gpointer data) noexcept {
  auto* shell = static_cast<Shell*>(data);
  shell->end_timer = 0;
  finish(*shell);
  return G_SOURCE_REMOVE;
}

}  // namespace

void end_after_pending_saves(Shell& shell, bool quit_app) {
  if (quit_app) shell.end_quits_app = true;
  if (shell.ending == Shell::Ending::WaitingForSaves) return;
  if (shell.ending == Shell::Ending::SavesWritten || !shell.view) {
    shell.ending = Shell::Ending::WaitingForSaves;
    finish(shell);
    return;
  }
  shell.ending = Shell::Ending::WaitingForSaves;
  shell.end_timer = g_timeout_add_seconds(kGiveUpSeconds, on_give_up, &shell);
  webkit_web_view_call_async_javascript_function(shell.view, kBeforeQuitScript, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_page_written, &shell);
}

gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) noexcept {
  auto* shell = static_cast<Shell*>(data);
  if (shell->ending == Shell::Ending::SavesWritten) return FALSE;
  end_after_pending_saves(*shell, false);
  return TRUE;
}

}  // namespace quillet
