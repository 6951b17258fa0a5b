// The content security policies and how a served page's policy is made.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

/// The policy of every page the window is served.
extern const std::string_view RELEASE_CSP;
/// The policy of a development build that loads the page from the dev server.
extern const std::string_view DEV_CSP;

/// `policy` with `sources` added to its "connect-src", after the command
/// channel; a policy without that directive is given back unchanged.
std::string with_connect_sources(std::string_view policy, std::span<const std::string_view> sources);

/// Placeholders a page may carry where the shell is to put a fresh nonce.
inline constexpr std::string_view kScriptNoncePlaceholder = "__QUILLET_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__QUILLET_STYLE_NONCE__";

/// Gives a fresh random 64-bit number per call.
using NonceSource = std::function<std::uint64_t()>;

/// Builds the policy that goes with an HTML page: each nonce placeholder in
/// `page` is replaced by a fresh number, and "script-src" / "style-src" get
/// "'self'", the nonces and the hashes of that kind. `hashes` may mix script
/// ("'sha256-…'") and style hashes; `style_hashes` are style ones.
std::string merge_page_policy(std::string_view policy, std::string& page, const std::vector<std::string>& script_hashes,
                              const std::vector<std::string>& style_hashes, const NonceSource& nonce);

}  // namespace quillet
