/*
 * Picks the web view's acceleration policy in two steps. The environment and the sysfs folder are
 * first gathered into a plain struct, then a function that touches neither turns the struct into a
 * policy, so the choice can be tried with made-up facts. A missing folder or an unreadable link
 * raises no error here; it only changes the list of drivers.
 */
#include "lib/acceleration_policy.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace quillet {
namespace {

// Kernel drivers that expose a render node without a GPU behind it: Mesa
// still renders their GL in software.
constexpr std::array<std::string_view, 2> kSoftwareKernelDrivers = {"vgem", "vkms"};
constexpr std::array<std::string_view, 3> kSoftwareGalliumDrivers = {"llvmpipe", "softpipe", "swr"};

// Empty and "0" count as unset; any other text, even "false", counts as set.
bool is_set(const char* value) { return value && *value && std::string_view(value) != "0"; }

}  // namespace

// The match is exact and case-sensitive: "Always" gives nothing.
std::optional<AccelerationPolicy> parse_acceleration_policy(std::string_view value) {
  if (value == "on-demand") return AccelerationPolicy::on_demand;
  if (value == "always") return AccelerationPolicy::always;
  if (value == "never") return AccelerationPolicy::never;
  return std::nullopt;
}

const char* acceleration_policy_name(AccelerationPolicy policy) {
  switch (policy) {
    case AccelerationPolicy::always: return "always";
    case AccelerationPolicy::never: return "never";
    case AccelerationPolicy::on_demand: break;
  }
  return "on-demand";
}

AccelerationPolicy choose_acceleration_policy(const GraphicsFacts& facts) {
  if (facts.override_value) {
    // An unknown word is not an error: the choice falls through to the detected facts.
    if (auto chosen = parse_acceleration_policy(*facts.override_value)) return *chosen;
  }
  if (facts.software_gl_requested) return AccelerationPolicy::never;
  // One driver outside the software list is enough, so {"vgem", "unknown"} gives on_demand; an
  // empty list gives never.
  const bool gpu = std::any_of(facts.render_node_drivers.begin(), facts.render_node_drivers.end(), [](auto& d) {
    return std::find(kSoftwareKernelDrivers.begin(), kSoftwareKernelDrivers.end(), d) == kSoftwareKernelDrivers.end();
  });
  return gpu ? AccelerationPolicy::on_demand : AccelerationPolicy::never;
}

std::vector<std::string> render_node_drivers(const std::string& drm_class_dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> drivers;
  std::error_code ec;
  // A folder that cannot be opened sets ec and skips the loop; an error part way ends it and keeps
  // the drivers found so far.
  for (fs::directory_iterator it(drm_class_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string node = it->path().filename().string();
    if (node.rfind("renderD", 0) != 0) continue;
    // device/driver links to the driver's folder, named after it; a node
    // whose link cannot be read still counts, as an unknown GPU.
    std::error_code link_ec;
    const fs::path target = fs::read_symlink(it->path() / "device" / "driver", link_ec);
    drivers.push_back(link_ec ? std::string("unknown") : target.filename().string());
  }
  // Directory order is unspecified, so sorting makes the result repeatable. Two nodes with the
  // same driver stay as two entries.
  std::sort(drivers.begin(), drivers.end());
  return drivers;
}

GraphicsFacts read_graphics_facts(const std::function<const char*(const char*)>& getenv,
                                  const std::string& drm_class_dir) {
  GraphicsFacts facts;
  if (const char* value = getenv(kAccelerationOverrideVariable)) facts.override_value = value;
  const char* gallium = getenv("GALLIUM_DRIVER");
  facts.software_gl_requested = is_set(getenv("LIBGL_ALWAYS_SOFTWARE")) ||
                                (gallium && std::find(kSoftwareGalliumDrivers.begin(), kSoftwareGalliumDrivers.end(),
                                                      std::string_view(gallium)) != kSoftwareGalliumDrivers.end());
  facts.render_node_drivers = render_node_drivers(drm_class_dir);
  return facts;
}

}  // namespace quillet
