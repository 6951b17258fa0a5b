// Deep links: "quillet:" addresses reach the app at start or, through the
// single running instance, while it runs.
#include <gio/gdesktopappinfo.h>
#include <glib/gstdio.h>

#include "lib/desktop_exec.h"
#include "lib/glib_ptr.h"
#include "shell/shell.h"

namespace quillet {
namespace {

// The kernel's link gives the full path of the running binary. If it can't be read, the bare name
// is left for the desktop to look up in PATH.
std::string self_executable() {
  GCharPtr path(g_file_read_link("/proc/self/exe", nullptr));
  return path.get() ? path.get() : "quillet";
}

}  // namespace

// The list becomes a JSON array, so one address still arrives as an array of one.
void deliver_deep_links(Shell& shell, const std::vector<std::string>& urls) {
  emit_event(shell, "deep-link://new-url", urls);
}

// Gives each scheme that has no handler yet a desktop entry and makes that entry the default. A
// failure moves on to the next scheme and is not reported to the caller.
void register_url_scheme(const ShellConfig& config) {
  for (const auto& scheme : config.deep_link_schemes) {
    GObjectPtr<GAppInfo> current(g_app_info_get_default_for_uri_scheme(scheme.c_str()), adopt);
    if (current) continue;  // the user's own choice stays
    GCharPtr dir(g_build_filename(g_get_user_data_dir(), "applications", nullptr));
    g_mkdir_with_parents(dir.get(), 0700);
    const std::string name = config.identifier + ".desktop";
    GCharPtr path(g_build_filename(dir.get(), name.c_str(), nullptr));
    // The path is quoted because it may hold spaces, and %u receives one address per launch. For
    // the scheme "quillet" the last line reads MimeType=x-scheme-handler/quillet;
    const std::string entry = "[Desktop Entry]\nType=Application\nName=" + config.product_name +
                              "\nExec=" + quote_exec_arg(self_executable()) +
                              " %u\nTerminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/" + scheme + ";\n";
    if (!g_file_set_contents(path.get(), entry.c_str(), static_cast<gssize>(entry.size()), nullptr)) continue;
    // GLib reads the entry back from disk and returns null if it can't use it.
    GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(path.get()), adopt);
    if (!info) continue;
    const std::string type = "x-scheme-handler/" + scheme;
    GErrorGuard err;
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type.c_str(), err.out())) {
      g_warning("could not register the %s: scheme: %s", scheme.c_str(), err.message());
    }
  }
}

}  // namespace quillet
