/* The engine floor for the benchmarks: the least a WebKitGTK window can do,
 * one GTK window with one web view on a one-line page. Started like the app
 * (plain, or with --automation by WebKitWebDriver), it shows what start-up
 * time and memory the engine itself costs on this machine. The page puts a
 * "painted" performance mark at its first frame. QUILLET_HARDWARE_ACCELERATION
 * ("on-demand", "always", "never") sets the compositing policy as in the app;
 * unset, WebKit's default holds.
 *
 * Built by scripts/bench-startup.mjs: cc bench-floor.c $(pkg-config --cflags
 * --libs webkit2gtk-4.1). Not shipped. */
#include <string.h>
#include <webkit2/webkit2.h>

static const char *kPage =
    "<!doctype html><html><body><p>Engine floor</p><script>"
    "requestAnimationFrame(() => setTimeout(() => performance.mark('painted')));"
    "</script></body></html>";

static WebKitWebView *view;

static WebKitWebView *on_create_web_view(WebKitAutomationSession *session, gpointer data) {
  (void)session;
  (void)data;
  return view;
}

static void on_automation_started(WebKitWebContext *ctx, WebKitAutomationSession *session, gpointer data) {
  (void)ctx;
  (void)data;
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), NULL);
}

int main(int argc, char **argv) {
  gboolean automation = argc > 1 && strcmp(argv[1], "--automation") == 0;
  gtk_init(&argc, &argv);
  WebKitWebContext *ctx = webkit_web_context_new_ephemeral();
  if (automation) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), NULL);
  }
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Engine floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  WebKitSettings *settings = webkit_settings_new();
  const char *policy = g_getenv("QUILLET_HARDWARE_ACCELERATION");
  GEnumClass *policies = g_type_class_ref(WEBKIT_TYPE_HARDWARE_ACCELERATION_POLICY);
  GEnumValue *chosen = policy ? g_enum_get_value_by_nick(policies, policy) : NULL;
  if (chosen) webkit_settings_set_hardware_acceleration_policy(settings, chosen->value);
  g_type_class_unref(policies);
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "settings", settings,
                                      "is-controlled-by-automation", automation, NULL));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(view, kPage, "http://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
