// Which shell plug-in commands the page may call, from which window and
// which kind of content; and which addresses the link opener hands on.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

enum class ContentKind { Local, Remote };

struct Grant {
  std::vector<std::string> windows;   // label patterns, matched exactly
  std::vector<std::string> webviews;  // label patterns (none)
  ContentKind content = ContentKind::Local;
};

/// Command key ("area:command") → its grants.
using GrantTable = std::map<std::string, std::vector<Grant>, std::less<>>;

struct UrlScope {
  std::vector<std::string> allow;  // "*" matches any run of characters
  std::vector<std::string> deny;
};

/// The table the shell starts with: the core areas' default sets and the
/// application's additions, all to window "main" and local content only.
GrantTable build_grant_table();

/// The link opener's scope: mailto, tel, http and https addresses.
UrlScope build_open_url_scope();

/// The grants that allow the call, or nothing when none matches.
std::optional<std::vector<Grant>> check_call(const GrantTable& table, std::string_view key,
                                             std::string_view window_label, std::string_view webview_label,
                                             ContentKind content);

/// "Command {key} not allowed by ACL".
std::string acl_refusal_text(std::string_view key);

/// Whether the address matches an allowed pattern and no denied one.
bool url_in_scope(const UrlScope& scope, std::string_view url);

/// Glob match where "*" is any run of characters (also none).
bool glob_match(std::string_view pattern, std::string_view text);

/// Whether a page call names a shell plug-in command ("area:command").
bool is_plugin_key(std::string_view name);

}  // namespace quillet
