/*
 * Chooses between reloading and showing a reason by the time since the last reload, and builds the
 * sentence and the URL for these.
 */
#include "lib/web_process_recovery.h"

namespace quillet {

RecoveryStep WebProcessRecovery::on_end(WebProcessEnd end, std::int64_t now_us) {
  // A refused end leaves the stored time alone: after a reload at 0 s, an end at 59 s is refused
  // and one at 60 s reloads.
  if (last_reload_us_ && now_us - *last_reload_us_ < kWebProcessLoopWindowUs) return {false, stopped_again_text(end)};
  last_reload_us_ = now_us;
  return {true, {}};
}

std::string stopped_again_text(WebProcessEnd end) {
  switch (end) {
    case WebProcessEnd::out_of_memory: return "Quillet stopped again because it ran out of memory.";
    case WebProcessEnd::crashed: break;
  }
  return "Quillet stopped again because its page process crashed.";
}

std::string reopened_url(const std::string& url) {
  const auto hash = url.find('#');
  // The query has to precede the fragment: a#b becomes a?reopened=1#b.
  const std::string base = url.substr(0, hash);
  const std::string fragment = hash == std::string::npos ? "" : url.substr(hash);
  return base + (base.find('?') == std::string::npos ? "?" : "&") + kReopenedQuery + fragment;
}

}  // namespace quillet
