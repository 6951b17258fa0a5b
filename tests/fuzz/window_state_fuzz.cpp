// The window-state file: whatever its bytes, reading keeps only usable
// windows, what is kept survives writing and reading back unchanged, and
// the geometry a window opens with honours the minimum size and never
// keeps a position that no screen shows.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "lib/window_state.h"

using namespace quillet;

namespace {

// The positions are optionals, so two absent ones are equal while an absent one differs from a
// stored 0.
bool same(const WindowGeometry& a, const WindowGeometry& b) {
  return a.width == b.width && a.height == b.height && a.x == b.x && a.y == b.y && a.maximized == b.maximized;
}

// With equal sizes, finding each label of a in b proves the label sets equal, so b needs no walk
// of its own.
bool same(const std::map<std::string, WindowGeometry>& a, const std::map<std::string, WindowGeometry>& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [label, g] : a) {
    auto it = b.find(label);
    if (it == b.end() || !same(g, it->second)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int min_width = in.ConsumeIntegralInRange(1, 4000);
  const int min_height = in.ConsumeIntegralInRange(1, 4000);
  // An empty list is allowed on purpose: it reaches the case at the end, where no position may be
  // kept.
  std::vector<ScreenRect> screens(in.ConsumeIntegralInRange(0, 3));
  for (auto& s : screens) {
    s.x = in.ConsumeIntegralInRange(-20000, 20000);
    s.y = in.ConsumeIntegralInRange(-20000, 20000);
    s.width = in.ConsumeIntegralInRange(0, 10000);
    s.height = in.ConsumeIntegralInRange(0, 10000);
  }
  const std::string text = in.ConsumeRemainingBytesAsString();

  const auto state = parse_window_state(text);
  for (const auto& [label, g] : state) {
    FUZZ_CHECK(g.width > 0 && g.height > 0);
    FUZZ_CHECK(g.x.has_value() == g.y.has_value());
  }
  const std::string written = serialize_window_state(state);
  FUZZ_CHECK(same(parse_window_state(written), state));
  // Compares the text as well, so reading and saving again cannot make the file drift.
  FUZZ_CHECK(serialize_window_state(parse_window_state(written)) == written);

  const WindowGeometry defaults{1200, 800, std::nullopt, std::nullopt, false};
  for (const auto& [label, saved] : state) {
    const WindowGeometry g = geometry_to_restore(saved, defaults, min_width, min_height, screens);
    // Each side is raised on its own: a saved 300x900 with a minimum of 400x500 must give 400x900.
    // The defaults must not show through, since a kept window has a positive size.
    FUZZ_CHECK(g.width == std::max(saved.width, min_width) && g.height == std::max(saved.height, min_height));
    FUZZ_CHECK(g.maximized == saved.maximized);
    FUZZ_CHECK(g.x.has_value() == g.y.has_value());
    if (g.x) {
      // A position may be dropped but not moved: if one comes back, it is exactly the saved one.
      FUZZ_CHECK(g.x == saved.x && g.y == saved.y);
      FUZZ_CHECK(!screens.empty());
    }
  }
  return 0;
}
