/*
 * Prints through the host's callback; a missing callback or a returned error text becomes a
 * failure.
 */
#include "export/print.h"

namespace quillet {

CommandAnswer print_webview(CommandHost& host) {
  if (!host.print_calling_view) return CommandAnswer::failure(kNoPrintText);
  if (auto error = host.print_calling_view()) return CommandAnswer::failure(*error);
  return CommandAnswer::success(nullptr);
}

}  // namespace quillet
