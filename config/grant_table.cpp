/*
 * Decides which plug-in commands a page may call and which addresses the link opener accepts.
 * build_grant_table gives each listed key a grant for window "main" with local content, and
 * check_call looks a call up by key, label and content kind; what is not listed is refused.
 * Addresses take a separate path: build_open_url_scope loads the patterns and url_in_scope tests
 * them with glob_match.
 */
#include "config/grant_table.h"

#include <algorithm>
#include <initializer_list>

#include <nlohmann/json.hpp>

#include "config/open_url_scope.h"

namespace quillet {
namespace {

// Keys by area. The file-access plug-in's write and open commands are left
// out on purpose: they take any path, so granting them would let the page
// write any file of the user's. The interface writes files only through the
// application's own checked commands.
// Laid out one line per group of keys.
// clang-format off
constexpr std::string_view kCoreKeys[] = {
    // application information
    "app:name", "app:version", "app:identifier", "app:bundle_type", "app:shell_version",
    "app:supports_multiple_windows", "app:register_listener", "app:remove_listener",
    // events
    "event:listen", "event:unlisten", "event:emit", "event:emit_to",
    // images
    "image:new", "image:from_bytes", "image:from_path", "image:rgba", "image:size",
    // menus
    "menu:new", "menu:create_default", "menu:append", "menu:prepend", "menu:insert", "menu:remove",
    "menu:remove_at", "menu:items", "menu:get", "menu:text", "menu:set_text", "menu:is_enabled",
    "menu:set_enabled", "menu:is_checked", "menu:set_checked", "menu:set_accelerator", "menu:set_icon",
    "menu:popup", "menu:set_as_app_menu", "menu:set_as_window_menu", "menu:set_as_windows_menu",
    "menu:set_as_help_menu",
    // paths
    "path:resolve_directory", "path:resolve", "path:normalize", "path:join", "path:dirname",
    "path:basename", "path:extname", "path:is_absolute",
    // resources
    "resources:close",
    // tray
    "tray:new", "tray:get_by_id", "tray:remove_by_id", "tray:set_icon", "tray:set_icon_as_template",
    "tray:set_menu", "tray:set_tooltip", "tray:set_title", "tray:set_visible", "tray:set_temp_dir_path",
    "tray:set_show_menu_on_left_click", "tray:set_menu_on_left_click",
    // web view
    "webview:get_all_webviews", "webview:webview_position", "webview:webview_size",
    "webview:internal_toggle_devtools",
    // window
    "window:get_all_windows", "window:current_monitor", "window:primary_monitor",
    "window:available_monitors", "window:monitor_from_point", "window:scale_factor",
    "window:cursor_position", "window:inner_position", "window:outer_position", "window:inner_size",
    "window:outer_size", "window:is_maximized", "window:is_minimized", "window:is_fullscreen",
    "window:is_focused", "window:is_decorated", "window:is_resizable", "window:is_maximizable",
    "window:is_minimizable", "window:is_closable", "window:is_visible", "window:is_enabled",
    "window:is_always_on_top", "window:title", "window:theme", "window:internal_toggle_maximize",
    "window:activity_name", "window:scene_identifier",
};

// Keys are looked up by exact spelling, so a mistyped entry raises no error here; the real command
// is simply refused.
constexpr std::string_view kAddedKeys[] = {
    "window:set_fullscreen",
    "deep-link:get_current",
    "dialog:open", "dialog:save",
    "opener:open_url", "opener:reveal_item_in_dir",
    "process:restart",
    "updater:check", "updater:download", "updater:install", "updater:download_and_install",
    "window-state:filename", "window-state:restore_state", "window-state:save_window_state",
};
// clang-format on

Grant main_local() { return Grant{{"main"}, {}, ContentKind::Local}; }

}  // namespace

GrantTable build_grant_table() {
  GrantTable table;
  // operator[] creates the list on first use and push_back extends it, so a key named twice gains
  // a second grant and loses nothing.
  for (auto key : kCoreKeys) table[std::string(key)].push_back(main_local());
  for (auto key : kAddedKeys) table[std::string(key)].push_back(main_local());
  // The full-screen query is in the core set and granted again with the
  // switch; either grant allows it.
  table["window:is_fullscreen"].push_back(main_local());
  return table;
}

UrlScope build_open_url_scope() {
  // Malformed JSON, or an entry that is not a string, throws here. The deny list is empty, so the
  // allow patterns alone decide.
  return UrlScope{nlohmann::json::parse(kOpenUrlScopeJson).get<std::vector<std::string>>(), {}};
}

std::optional<std::vector<Grant>> check_call(const GrantTable& table, std::string_view key,
                                             std::string_view window_label, std::string_view webview_label,
                                             ContentKind content) {
  auto it = table.find(key);
  if (it == table.end()) return std::nullopt;
  std::vector<Grant> matching;
  for (const auto& g : it->second) {
    // Either label is enough. Both are compared whole: "main" does not cover "main2", and "*" has
    // no special meaning here, unlike in glob_match.
    const bool label = std::find(g.windows.begin(), g.windows.end(), window_label) != g.windows.end() ||
                       std::find(g.webviews.begin(), g.webviews.end(), webview_label) != g.webviews.end();
    if (label && g.content == content) matching.push_back(g);
  }
  // Callers never receive an empty list: it is either nothing or at least one grant.
  // "window:is_fullscreen" from "main" with local content gives two.
  if (matching.empty()) return std::nullopt;
  return matching;
}

std::string acl_refusal_text(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

// The pattern must cover the whole text, and case counts. With "a*bc" on "abbc", the star first
// matches nothing and "b" fits, but "c" meets the second "b"; the star then takes one character
// and "bc" fits the rest.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative wildcard match with one backtrack point: linear in practice.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star starts out matching nothing; `mark` remembers where its run began in the text.
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the latest star takes one more character and the pattern resumes behind it.
      // Earlier stars need no retry, since their shortest match leaves the most text for what
      // follows.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so only stars may be left over: "ab" against "a" stops with "b" unmatched
  // and fails.
  return p == pattern.size();
}

bool url_in_scope(const UrlScope& scope, std::string_view url) {
  auto any = [&](const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return glob_match(p, url); });
  };
  // A denied pattern outweighs any allowed one, and an empty allow list admits nothing.
  return any(scope.allow) && !any(scope.deny);
}

bool is_plugin_key(std::string_view name) { return name.find(':') != std::string_view::npos; }

}  // namespace quillet
