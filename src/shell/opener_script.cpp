#include "shell/shell.h"

namespace quillet {

// Sends certain link clicks to the system instead of the window: a primary
// click without Meta or Alt, not cancelled by the page, on a link that opens
// a new window or is clicked with Ctrl or Shift, to a web, mail or phone
// address. Every other click is the web view's.
const char* const kOpenerScript = R"JS((() => {
  const PROTOCOLS = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find(
      (el) => el instanceof Element && (el.localName === 'a' || el.localName === 'area') && el.hasAttribute('href'));
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let protocol;
    try { protocol = new URL(link.href).protocol; } catch { return; }
    if (!PROTOCOLS.includes(protocol)) return;
    event.preventDefault();
    fetch('ipc://localhost/' + encodeURIComponent('opener:open_url'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ url: link.href }),
    }).catch(() => {});
  });
})();)JS";

}  // namespace quillet
