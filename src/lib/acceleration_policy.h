// Whether the web view composites with the GPU. Without a GPU, Mesa renders
// GL in software (llvmpipe): WebKit's compositing then costs start-up time
// and memory and buys nothing, so such machines draw without it. Machines
// with a GPU leave the choice to the page's needs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

enum class AccelerationPolicy { on_demand, always, never };

/// The environment variable that overrides the choice: "on-demand",
/// "always" or "never".
inline constexpr const char* kAccelerationOverrideVariable = "QUILLET_HARDWARE_ACCELERATION";

/// What the choice rests on, all read without opening a GL context.
struct GraphicsFacts {
  /// The override's value as given (unset when absent).
  std::optional<std::string> override_value;
  /// The kernel driver of each GPU render node (/dev/dri/renderD*).
  std::vector<std::string> render_node_drivers;
  /// Mesa was told to render in software (LIBGL_ALWAYS_SOFTWARE, or a
  /// software GALLIUM_DRIVER).
  bool software_gl_requested = false;
};

/// The policy named by an override value; nothing for an unknown word.
std::optional<AccelerationPolicy> parse_acceleration_policy(std::string_view value);

/// A valid override wins; else never when GL can only be rendered in
/// software, on demand when a GPU can render.
AccelerationPolicy choose_acceleration_policy(const GraphicsFacts& facts);

/// The drivers of the render nodes listed under `drm_class_dir` (sysfs'
/// /sys/class/drm); empty when there are none or the folder is missing.
std::vector<std::string> render_node_drivers(const std::string& drm_class_dir);

/// The facts of this machine; `getenv` is the environment's lookup.
GraphicsFacts read_graphics_facts(const std::function<const char*(const char*)>& getenv,
                                  const std::string& drm_class_dir = "/sys/class/drm");

/// The override word for a policy (also the one WebKit's enum nicknames use).
const char* acceleration_policy_name(AccelerationPolicy policy);

}  // namespace quillet
