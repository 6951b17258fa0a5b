// The web context and the one web view: persistent web data on the stable
// origin app://localhost, the app:// and ipc:// schemes, the page emitter,
// navigation kept inside the app, and WebDriver automation.
#include <cstdlib>
#include <string_view>

#include "lib/acceleration_policy.h"
#include "lib/glib_ptr.h"
#include "lib/web_process_recovery.h"
#include "shell/paths.h"
#include "shell/shell.h"

namespace quillet {
namespace {

constexpr std::string_view kOrigin = "app://localhost";

bool is_app_url(const char* uri) {
  if (!uri) return false;
  const std::string_view u(uri);
  if (u.substr(0, kOrigin.size() + 1) == "app://localhost/" || u == kOrigin) return true;
  // A test executable's start page may move about its own site.
  static const auto override_url = start_url_override();
  return override_url && u.substr(0, override_url->size()) == *override_url;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // The window never leaves the app: new windows, remote pages and dropped
  // files are refused. Links meant for the system go through the opener.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !is_app_url(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->config->product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), shell);
}

WebKitHardwareAccelerationPolicy webkit_policy(AccelerationPolicy policy) {
  switch (policy) {
    case AccelerationPolicy::always: return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    case AccelerationPolicy::never: return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    case AccelerationPolicy::on_demand: break;
  }
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
}

// A WebKit feature by its identifier; null when this WebKit has none of that name.
WebKitFeature* find_feature(std::string_view identifier) {
  static WebKitFeatureList* all = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(all, i);
    if (identifier == webkit_feature_get_identifier(feature)) return feature;
  }
  return nullptr;
}

gboolean load_reopened(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->view) webkit_web_view_load_uri(shell->view, reopened_url(start_url(*shell)).c_str());
  return G_SOURCE_REMOVE;
}

// A page whose process ended is an empty window: it is loaded again (the
// stored notebooks are all in the database), unless it ended again soon
// after the last reload, when the bar above it says why.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // The page that was sending or fetching parts is gone: its uploads give
  // up their places in the command order and its held answers go.
  shell->transfers.clear();
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const WebProcessEnd end =
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? WebProcessEnd::out_of_memory : WebProcessEnd::crashed;
  g_printerr("%s: the page's web process ended unexpectedly (%s)\n", shell->config->product_name.c_str(),
             end == WebProcessEnd::out_of_memory ? "out of memory" : "crashed");
  const RecoveryStep step = shell->recovery.on_end(end, g_get_monotonic_time());
  if (step.reload) {
    // Not from within WebKit's own signal emission.
    g_idle_add(load_reopened, shell);
    return;
  }
  if (!shell->stopped_bar) return;
  gtk_label_set_text(GTK_LABEL(shell->stopped_label), step.reason.c_str());
  // Show-all passes over a widget marked no-show-all, so the mark goes first.
  gtk_widget_set_no_show_all(shell->stopped_bar, FALSE);
  gtk_widget_show_all(shell->stopped_bar);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A page that loads anew sends no more parts of what the page before it began.
  if (event == WEBKIT_LOAD_STARTED) static_cast<Shell*>(data)->transfers.clear();
}

void on_stopped_bar_response(GtkInfoBar* bar, gint, gpointer data) {
  gtk_widget_hide(GTK_WIDGET(bar));
  load_reopened(data);
}

}  // namespace

GtkWidget* create_stopped_bar(Shell& shell) {
  GtkWidget* bar = gtk_info_bar_new_with_buttons("Reopen", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_ERROR);
  GtkWidget* label = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  // Shown only when the page is not reloaded; the window's show-all leaves it out.
  gtk_widget_set_no_show_all(bar, TRUE);
  g_signal_connect(bar, "response", G_CALLBACK(on_stopped_bar_response), &shell);
  shell.stopped_bar = bar;
  shell.stopped_label = label;
  return bar;
}

WebKitWebContext* create_web_context(Shell& shell) {
  const std::string data = shell.data_dir + "/webdata";
  const std::string cache = app_cache_dir(shell.config->identifier) + "/webcache";
  GObjectPtr<WebKitWebsiteDataManager> manager(
      webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
                                      nullptr),
      adopt);
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(manager.get());
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
  for (const char* scheme : {"app", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  shell.context = GObjectPtr<WebKitWebContext>(ctx, adopt);
  register_app_scheme(shell);
  register_ipc_scheme(shell);

  if (shell.automation) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
  return ctx;
}

WebKitWebView* create_web_view(Shell& shell) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const char* allow[] = {"app://localhost/*", nullptr};
  const std::string opener = opener_script(shell.open_url_scope);
  for (const char* source : {kEmitterScript, opener.c_str()}) {
    WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-javascript", TRUE, "enable-developer-extras", shell.automation ? TRUE : FALSE,
      "javascript-can-access-clipboard", TRUE, "enable-back-forward-navigation-gestures", FALSE,
      "hardware-acceleration-policy", webkit_policy(choose_acceleration_policy(read_graphics_facts(std::getenv))),
      nullptr);

  // The notebook never speaks: the page gets no speech synthesis, so its
  // voices are never set up in the web process. (The speech libraries stay
  // mapped: WebKitGTK links them.)
  if (WebKitFeature* speech = find_feature("SpeechSynthesisAPI"))
    webkit_settings_set_feature_enabled(settings, speech, FALSE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context.get(),
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation", shell.automation, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &shell);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
  shell.view = view;
  return view;
}

std::string start_url(const Shell& shell) {
  if (auto url = start_url_override()) return *url;
  return std::string(kOrigin) + "/" + shell.config->windows.front().start_page;
}

}  // namespace quillet
