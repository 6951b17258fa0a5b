#include "shell/shell.h"

namespace quillet {

// Sends certain link clicks to the system instead of the window: a primary
// click without Meta or Alt, not cancelled by the page, on a link that opens
// a new window or is clicked with Ctrl or Shift, to an address the opener's
// scope allows (the patterns are the scope's own, so the page never hands
// over what the shell would refuse). Every other click is the web view's.
std::string opener_script(const UrlScope& scope) {
  const nlohmann::json lists = {{"allow", scope.allow}, {"deny", scope.deny}};
  return "(() => {\n  const SCOPE = " + lists.dump(-1, ' ', true) + ";\n" + R"JS(
  const matches = (pattern, text) =>
    new RegExp('^' + pattern.split('*').map((s) => s.replace(/[\\^$.|?+()[\]{}]/g, '\\$&')).join('[\\s\\S]*') + '$')
      .test(text);
  const inScope = (url) => SCOPE.allow.some((p) => matches(p, url)) && !SCOPE.deny.some((p) => matches(p, url));
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find(
      (el) => el instanceof Element && (el.localName === 'a' || el.localName === 'area') && el.hasAttribute('href'));
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    if (!inScope(link.href)) return;
    event.preventDefault();
    fetch('ipc://localhost/' + encodeURIComponent('opener:open_url'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ url: link.href }),
    }).catch(() => {});
  });
})();)JS";
}

}  // namespace quillet
