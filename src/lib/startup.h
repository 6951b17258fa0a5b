// Building the configuration on its own start-up thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace quillet {

inline constexpr std::size_t kStartupStackBytes = 8 * 1024 * 1024;

/// Runs `job` on a new thread named "create-config" with an 8 MiB stack and
/// joins it at once. False when the thread could not be made (`error` gets
/// the system's reason) or the job threw (`error` gets its report).
bool run_on_startup_thread(const std::function<void()>& job, std::string& error);

/// Runs `builder` through run_on_startup_thread; nothing when that failed.
/// A template so this layer needs no knowledge of the configuration record.
template <typename Builder>
auto build_config_on_startup_thread(const Builder& builder, std::string& error)
    -> std::optional<std::invoke_result_t<const Builder&>> {
  std::optional<std::invoke_result_t<const Builder&>> result;
  if (!run_on_startup_thread([&] { result.emplace(builder()); }, error)) return std::nullopt;
  return result;
}

}  // namespace quillet
