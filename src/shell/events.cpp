#include <glib.h>

#include "shell/shell.h"

namespace quillet {

const char* const kEmitterScript = R"JS((() => {
  if (window.__quillet) return;
  const listeners = new Map();
  const api = {
    emit(name, payload) {
      const set = listeners.get(name);
      if (!set) return;
      for (const fn of Array.from(set)) {
        try { fn(payload); } catch (err) { console.error(err); }
      }
    },
    listen(name, fn) {
      let set = listeners.get(name);
      if (!set) listeners.set(name, (set = new Set()));
      const entry = (payload) => fn(payload);
      set.add(entry);
      return () => { set.delete(entry); };
    },
  };
  Object.defineProperty(window, '__quillet', { value: Object.freeze(api) });
})();)JS";

std::string event_script(const std::string& name, const nlohmann::json& payload) {
  // ensure_ascii keeps U+2028/U+2029 and every other non-ASCII character
  // escaped, so the text is a plain JS expression whatever it holds.
  const auto encode = [](const nlohmann::json& v) {
    return v.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  };
  return "window.__quillet && window.__quillet.emit(" + encode(nlohmann::json(name)) + ", " + encode(payload) + ");";
}

namespace {

struct PendingEvent {
  Shell* shell;
  std::string script;
};

gboolean deliver(gpointer data) {
  auto* ev = static_cast<PendingEvent*>(data);
  if (ev->shell->view) {
    webkit_web_view_evaluate_javascript(ev->shell->view, ev->script.c_str(), static_cast<gssize>(ev->script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  return G_SOURCE_REMOVE;
}

void free_event(gpointer data) { delete static_cast<PendingEvent*>(data); }

}  // namespace

void emit_event(Shell& shell, const std::string& name, const nlohmann::json& payload) {
  // Delivered on the main loop, whichever thread sent it; a failure to send
  // is ignored, as the page can do nothing about it.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver,
                             new PendingEvent{&shell, event_script(name, payload)}, free_event);
}

}  // namespace quillet
