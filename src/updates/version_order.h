// The order of version texts the updater decides "newer" by: dotted
// numbers, then prerelease identifiers as semantic versioning orders them.
// Lenient on purpose: a leading "v", blanks, build metadata and parts that
// are not numbers are read rather than refused, so a feed with an odd
// version still compares instead of failing the check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct ParsedVersion {
  std::vector<unsigned long long> nums;  // at least one
  bool has_pre = false;
  std::vector<std::string> pre;
};

ParsedVersion parse_version(std::string_view text);

/// −1, 0 or 1 as `a` sorts before, with or after `b`. Never fails.
int compare_versions(std::string_view a, std::string_view b);

}  // namespace quillet
