/*
 * Breaks each version text into a list of numbers and a list of prerelease identifiers, then
 * compares the two results. The numbers decide first; the prerelease part counts only when they
 * all tie. Nothing is rejected on the way: odd parts become 0 or are compared as text.
 */
#include "updates/version_order.h"

#include <algorithm>
#include <limits>

namespace quillet {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto at = s.find(sep);
    // Text without a separator, even empty text, still gives one piece, which is why a parsed
    // version has at least one number.
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

/// Leading blanks skipped, then the run of decimal digits; 0 without one.
/// Values past the integer range stay at its top rather than wrapping.
unsigned long long part_value(std::string_view part) {
  while (!part.empty() && is_space(part.front())) part.remove_prefix(1);
  unsigned long long v = 0;
  constexpr auto kMax = std::numeric_limits<unsigned long long>::max();
  for (char c : part) {
    if (c < '0' || c > '9') break;
    const unsigned d = static_cast<unsigned>(c - '0');
    // The test runs before multiplying, so the product cannot wrap. Once v is at kMax, further
    // digits keep it there.
    v = v > (kMax - d) / 10 ? kMax : v * 10 + d;
  }
  return v;
}

bool is_numeric(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int sign(bool less) { return less ? -1 : 1; }

// Compares digit runs as text, so their length has no limit. With leading zeros gone, the longer
// run is the larger number: "10" beats "9", and "007" equals "7".
int compare_numeric_ids(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  if (a.size() != b.size()) return sign(a.size() < b.size());
  return a == b ? 0 : sign(a < b);
}

int compare_pre(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0;; ++i) {
    if (i >= a.size() && i >= b.size()) return 0;
    // When one list is a prefix of the other, the shorter sorts first: "alpha" before "alpha.1".
    if (i >= a.size()) return -1;
    if (i >= b.size()) return 1;
    const bool na = is_numeric(a[i]), nb = is_numeric(b[i]);
    if (na && nb) {
      if (int c = compare_numeric_ids(a[i], b[i])) return c;
    } else if (na != nb) {
      // A numeric identifier sorts before a textual one, so "1" comes before "alpha".
      return na ? -1 : 1;
    } else if (a[i] != b[i]) {
      // Byte order equals UTF-16 order for ASCII identifiers, the only
      // ones a feed should carry.
      return sign(a[i] < b[i]);
    }
  }
}

}  // namespace

ParsedVersion parse_version(std::string_view text) {
  std::string_view s = trim(text);
  if (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  // Build metadata is cut before the dash is looked for; otherwise "1.2.0+a-b" would be read as a
  // prerelease.
  s = s.substr(0, s.find('+'));
  ParsedVersion out;
  const auto dash = s.find('-');
  if (dash != std::string_view::npos) {
    out.has_pre = true;
    for (auto id : split(s.substr(dash + 1), '.')) out.pre.emplace_back(id);
    s = s.substr(0, dash);
  }
  for (auto part : split(s, '.')) out.nums.push_back(part_value(part));
  return out;
}

int compare_versions(std::string_view a, std::string_view b) {
  const ParsedVersion pa = parse_version(a), pb = parse_version(b);
  const std::size_t n = std::max(pa.nums.size(), pb.nums.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Missing numbers count as 0, so "1.2" equals "1.2.0".
    const auto x = i < pa.nums.size() ? pa.nums[i] : 0;
    const auto y = i < pb.nums.size() ? pb.nums[i] : 0;
    if (x != y) return sign(x < y);
  }
  if (!pa.has_pre && !pb.has_pre) return 0;
  // With equal numbers, a prerelease sorts before its release: "1.0.0-beta" is older than "1.0.0".
  if (!pb.has_pre) return -1;
  if (!pa.has_pre) return 1;
  return compare_pre(pa.pre, pb.pre);
}

}  // namespace quillet
