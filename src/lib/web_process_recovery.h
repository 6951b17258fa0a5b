// What the shell does when the page's web process ends without being asked
// to: it loads the page again, so the window is never left empty. When the
// process ends again soon after such a reload, reloading would only loop,
// so the window shows why it stopped instead and waits for the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillet {

/// Why the web process ended, as far as the user is concerned.
enum class WebProcessEnd { crashed, out_of_memory };

/// A second end within this long of the last reload shows the reason, in microseconds.
inline constexpr std::int64_t kWebProcessLoopWindowUs = 60'000'000;

/// The query the reloaded start page carries, so the page can say it was reopened.
inline constexpr const char* kReopenedQuery = "reopened=1";

struct RecoveryStep {
  /// Load the page again; when false, show `reason` and wait.
  bool reload = false;
  /// The sentence shown when the page is not loaded again.
  std::string reason;
};

/// Decides each unexpected end from the time of the last automatic reload.
class WebProcessRecovery {
 public:
  /// `now_us` is a monotonic time in microseconds.
  RecoveryStep on_end(WebProcessEnd end, std::int64_t now_us);

 private:
  std::optional<std::int64_t> last_reload_us_;
};

/// The sentence for a process that ended again soon after its reload.
std::string stopped_again_text(WebProcessEnd end);

/// `url` with the reopened query added.
std::string reopened_url(const std::string& url);

}  // namespace quillet
