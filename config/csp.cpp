/*
 * Holds the two base policies and edits policies as lists of directives: parse_policy splits the
 * text, sources are added, and write_policy joins it again. with_connect_sources widens
 * "connect-src" for the whole build, while merge_page_policy works per page and also puts the
 * nonces into the page. Directive order is kept, but spacing is normalised on the way.
 */
#include "config/csp.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace quillet {

// The command channel is named twice: as its own scheme and as the origin
// other web views give it over http. Google's hosts follow "ipc" once the
// web build's own connect sources are added (with_connect_sources).
const std::string_view RELEASE_CSP =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' blob: data:; font-src 'self' data:; media-src 'self' blob:; "
    "connect-src 'self' data: ipc: http://ipc.localhost; object-src 'none'; base-uri 'self'; "
    "form-action 'none'";

const std::string_view DEV_CSP =
    "default-src 'self'; script-src 'self' 'unsafe-inline' 'unsafe-eval'; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' blob: data:; font-src 'self' data:; "
    "media-src 'self' blob:; connect-src 'self' data: ipc: http://ipc.localhost "
    "ws://localhost:1420 http://localhost:1420; object-src 'none'";

namespace {

using Directive = std::pair<std::string, std::vector<std::string>>;

std::string trim(std::string_view s) {
  const auto ws = " \t\n\r\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

// Empty parts are skipped, so a trailing ";" is harmless. A repeated directive name stays as two
// entries, and the functions below change only the first.
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> out;
  std::size_t start = 0;
  // The "<=" allows a last, empty round when the text ends in ";". After the final part, start
  // becomes size + 1 and the loop ends.
  while (start <= policy.size()) {
    auto end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    const std::string part = trim(policy.substr(start, end - start));
    if (!part.empty()) {
      std::istringstream words(part);
      Directive d;
      words >> d.first;
      for (std::string src; words >> src;) d.second.push_back(src);
      out.push_back(std::move(d));
    }
    start = end + 1;
  }
  return out;
}

std::vector<std::string> replace_placeholders(std::string& page, std::string_view placeholder,
                                              const NonceSource& nonce) {
  std::vector<std::string> nonces;
  // Each occurrence gets its own number, so two placeholders give two nonces. The search goes on
  // behind the inserted digits.
  for (auto pos = page.find(placeholder); pos != std::string::npos; pos = page.find(placeholder, pos)) {
    std::string n = std::to_string(nonce());
    page.replace(pos, placeholder.size(), n);
    pos += n.size();
    nonces.push_back(std::move(n));
  }
  return nonces;
}

void add_sources(std::vector<Directive>& policy, std::string_view name, const std::vector<std::string>& nonces,
                 const std::vector<std::string>& hashes) {
  // Browsers ignore 'unsafe-inline' in a directive that carries a nonce or hash. Leaving early
  // keeps inline styles working on pages that bring neither for "style-src".
  if (nonces.empty() && hashes.empty()) return;
  auto it = std::find_if(policy.begin(), policy.end(), [&](const Directive& d) { return d.first == name; });
  if (it == policy.end()) {
    policy.push_back({std::string(name), {}});
    it = policy.end() - 1;
  }
  auto& sources = it->second;
  // A directive created here replaces the fallback to "default-src", so without 'self' the page's
  // own files would be blocked.
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) {
    sources.push_back("'self'");
  }
  for (const auto& n : nonces) sources.push_back("'nonce-" + n + "'");
  sources.insert(sources.end(), hashes.begin(), hashes.end());
}

std::string write_policy(const std::vector<Directive>& directives) {
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& s : sources) out += " " + s;
  }
  return out;
}

}  // namespace

std::string with_connect_sources(std::string_view policy, std::span<const std::string_view> sources) {
  auto directives = parse_policy(policy);
  auto it =
      std::find_if(directives.begin(), directives.end(), [](const Directive& d) { return d.first == "connect-src"; });
  if (it == directives.end()) return std::string(policy);
  // After the command channel, before the development server's origins.
  auto at = std::find(it->second.begin(), it->second.end(), "http://ipc.localhost");
  // `at` stays valid through the loop because new sources are collected in `added` first;
  // inserting them one by one could invalidate it. Without the command channel's origin, they go
  // at the end.
  at = at == it->second.end() ? it->second.end() : at + 1;
  std::vector<std::string> added;
  for (auto s : sources) {
    // Both lists are searched, so a source that is already in the policy or given twice is added
    // once.
    const auto listed = [&](const std::vector<std::string>& v) { return std::find(v.begin(), v.end(), s) != v.end(); };
    if (!s.empty() && !listed(it->second) && !listed(added)) {
      added.emplace_back(s);
    }
  }
  it->second.insert(at, added.begin(), added.end());
  return write_policy(directives);
}

std::string merge_page_policy(std::string_view policy, std::string& page, const std::vector<std::string>& script_hashes,
                              const std::vector<std::string>& style_hashes, const NonceSource& nonce) {
  auto directives = parse_policy(policy);
  // The call edits `page` while it collects the nonces. Only the page as it stands after this
  // function matches the returned policy.
  add_sources(directives, "script-src", replace_placeholders(page, kScriptNoncePlaceholder, nonce), script_hashes);
  add_sources(directives, "style-src", replace_placeholders(page, kStyleNoncePlaceholder, nonce), style_hashes);
  return write_policy(directives);
}

}  // namespace quillet
