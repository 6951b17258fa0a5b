/*
 * Builds per-user directory paths by joining GLib's base folders with the app's identifier,
 * creating the config and data folders on each call but leaving the cache folder to its user.
 */
#include "shell/paths.h"

#include <glib.h>
#include <glib/gstdio.h>

namespace quillet {
namespace {

std::string under(const char* base, const std::string& identifier, bool create) {
  gchar* p = g_build_filename(base, identifier.c_str(), nullptr);
  std::string out(p);
  g_free(p);
  if (create) g_mkdir_with_parents(out.c_str(), 0700);
  return out;
}

}  // namespace

std::string app_config_dir(const std::string& identifier) { return under(g_get_user_config_dir(), identifier, true); }

std::string app_data_dir(const std::string& identifier) { return under(g_get_user_data_dir(), identifier, true); }

std::string app_cache_dir(const std::string& identifier) { return under(g_get_user_cache_dir(), identifier, false); }

std::string desktop_dir() {
  // Null when no desktop folder is configured; callers then get an empty string.
  const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
  return d ? d : "";
}

}  // namespace quillet
