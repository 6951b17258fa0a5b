/*
 * Checks how the app decides on hardware acceleration, in two halves: the decision itself, a
 * function of a few graphics facts run over a table of machines, and the gathering of those facts.
 * The gathering test builds its own sysfs-like folder and environment map, so the graphics
 * hardware of the host plays no part.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "lib/acceleration_policy.h"
#include "test_support.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using P = AccelerationPolicy;

// The facts are filled by position (override word, render node drivers, software GL asked for), so
// reordering those fields breaks the table. The name becomes part of the test name and must be
// unique.
struct Case {
  const char* name;
  GraphicsFacts facts;
  P expected;
};

class ChoosePolicy : public ::testing::TestWithParam<Case> {};

TEST_P(ChoosePolicy, Decides) { EXPECT_EQ(choose_acceleration_policy(GetParam().facts), GetParam().expected); }

// The rows fix the precedence: a known override word wins, then a software GL request, then
// whether a driver other than the virtual ones is present. {"on-demand", {}, true} gives on_demand
// although both other facts speak for never; "Always" is not a known word, so i915 decides.
INSTANTIATE_TEST_SUITE_P(
    Machines, ChoosePolicy,
    ::testing::Values(Case{"NoRenderNodeMeansSoftwareGl", {std::nullopt, {}, false}, P::never},
                      Case{"GpuRendersOnDemand", {std::nullopt, {"i915"}, false}, P::on_demand},
                      Case{"VirtualNodeAloneIsNoGpu", {std::nullopt, {"vgem", "vkms"}, false}, P::never},
                      Case{"GpuBesideVirtualNode", {std::nullopt, {"amdgpu", "vgem"}, false}, P::on_demand},
                      Case{"ForcedSoftwareGlBeatsTheGpu", {std::nullopt, {"i915"}, true}, P::never},
                      Case{"OverrideAlwaysWithoutGpu", {"always", {}, false}, P::always},
                      Case{"OverrideNeverWithGpu", {"never", {"i915"}, false}, P::never},
                      Case{"OverrideOnDemandOverSoftware", {"on-demand", {}, true}, P::on_demand},
                      Case{"UnknownOverrideIsIgnored", {"Always", {"i915"}, false}, P::on_demand},
                      Case{"EmptyOverrideIsIgnored", {"", {}, false}, P::never}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChoosePolicy, OverrideWordsRoundTrip) {
  for (P p : {P::on_demand, P::always, P::never}) EXPECT_EQ(parse_acceleration_policy(acceleration_policy_name(p)), p);
  EXPECT_FALSE(parse_acceleration_policy("on_demand"));
}

TEST(GraphicsFacts, ReadsRenderNodeDriversAndTheEnvironment) {
  test_support::TempFolder tmp;
  const fs::path root = tmp.path();
  const fs::path drm = root / "drm";
  // Sysfs as it looks with one GPU, one virtual node and a card node.
  for (auto [node, driver] : {std::pair{"renderD128", "i915"}, {"renderD129", "vgem"}, {"card0", "i915"}}) {
    fs::create_directories(drm / node / "device");
    fs::create_directories(root / "drivers" / driver);
    fs::create_symlink(root / "drivers" / driver, drm / node / "device" / "driver");
  }
  fs::create_directories(drm / "renderD130");  // no device link: an unknown GPU
  std::map<std::string, std::string> env{{"GALLIUM_DRIVER", "llvmpipe"}, {kAccelerationOverrideVariable, "never"}};
  // Holds env by reference, so assigning a new map below changes what the same lookup answers. A
  // returned pointer lasts only until then.
  auto lookup = [&](const char* key) -> const char* {
    auto it = env.find(key);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  GraphicsFacts facts = read_graphics_facts(lookup, drm.string());
  // The list is ordered by driver name, not by node: renderD130 comes last among the nodes, yet
  // its "unknown" stands before "vgem". One "i915" shows that card0 was passed over.
  EXPECT_EQ(facts.render_node_drivers, (std::vector<std::string>{"i915", "unknown", "vgem"}));
  EXPECT_TRUE(facts.software_gl_requested);
  EXPECT_EQ(facts.override_value, "never");

  // Being set is not enough: "0" is no request, and neither is a hardware driver name. The missing
  // folder must read as no render nodes, not as an error.
  env = {{"LIBGL_ALWAYS_SOFTWARE", "0"}, {"GALLIUM_DRIVER", "iris"}};
  facts = read_graphics_facts(lookup, (root / "missing").string());
  EXPECT_TRUE(facts.render_node_drivers.empty());
  EXPECT_FALSE(facts.software_gl_requested);
  EXPECT_FALSE(facts.override_value);
  env = {{"LIBGL_ALWAYS_SOFTWARE", "1"}};
  EXPECT_TRUE(read_graphics_facts(lookup, drm.string()).software_gl_requested);
}

}  // namespace
}  // namespace quillet
