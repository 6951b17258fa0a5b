/*
 * Checks how two optional strings decide whether the app counts as sandboxed: a container id that
 * is set is enough, even if empty or not UTF-8; otherwise the home folder must end in
 * Library/Containers, one name and Data, in that exact case, with trailing slashes ignored.
 */
#include <gtest/gtest.h>

#include "files/sandbox.h"

namespace quillet {
namespace {

// nullopt stands for an unset variable and differs from "": an empty container id means sandboxed,
// an unset one leaves it to home.
struct SandboxCase {
  std::optional<std::string> container_id;
  std::optional<std::string> home;
  bool sandboxed;
};

TEST(IsSandboxed, ReadsTheContainerVariableAndTheHomeFolder) {
  const SandboxCase cases[] = {
      {"", "/home/anna", true},
      {"com.quillet.app", std::nullopt, true},
      {std::string("\xFF"), "/home/anna", true},
      {std::nullopt, "/Users/a/Library/Containers/x/Data", true},
      {std::nullopt, "/Users/a/Library/Containers/x/Data//", true},
      {std::nullopt, "/Users/a/Library/Containers/x/data", false},
      {std::nullopt, "/Users/a/Library/Containers/x/Data/more", false},
      {std::nullopt, "/Users/a/Library/Containers", false},
      {std::nullopt, "/Users/a/Data", false},
      {std::nullopt, std::string("/Users/a/Library/Containers/\xFF/Data"), false},
      {std::nullopt, "", false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_sandboxed(c.container_id, c.home), c.sandboxed)
        << c.container_id.value_or("<unset>") << " " << c.home.value_or("<unset>");
  }
}

}  // namespace
}  // namespace quillet
