/*
 * Tests how the app's own pages are served: which table entry a request path picks, which MIME
 * type and content security policy go with it, and how script hashes and nonces enter that policy.
 * Most cases share one small constant table and a counter as the source of nonces. Policies are
 * mostly split into directives before comparing, so the order of directives is free while the
 * order of sources within one counts. The last tests compare the release and development policies
 * and the addresses a page may connect to.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "config/asset_server.h"
#include "config/csp.h"
#include "config/shell_config.h"

namespace quillet {
namespace {

// A small table in the shape of the real one.
const unsigned char kIndex[] = "<!doctype html><div id=\"root\"></div>";
const unsigned char kDocs[] = "<p>docs</p>";
const unsigned char kNonced[] =
    "<script nonce=\"__QUILLET_SCRIPT_NONCE__\"></script><style nonce=\"__QUILLET_STYLE_NONCE__\"></style>";
const unsigned char kScript[] = "console.log(1)";
const unsigned char kCss[] = "body{}";

// The sizes leave out the NUL that ends each literal; with it, the served stylesheet would no
// longer equal "body{}". The entries stand in ascending order of their keys.
const AssetEntry kEntries[] = {
    {"/assets/index-a.css", kCss, sizeof kCss - 1}, {"/assets/index-b.js", kScript, sizeof kScript - 1},
    {"/docs.html", kDocs, sizeof kDocs - 1},        {"/guide/index.html", kDocs, sizeof kDocs - 1},
    {"/index.html", kIndex, sizeof kIndex - 1},     {"/nonced.html", kNonced, sizeof kNonced - 1},
};
const std::string_view kHashes[] = {"'sha256-AAA='", "'sha256-BBB='"};
const AssetTable kTable{kEntries, kHashes, {}};

// Stands in for a random source. The count runs on across all tests in the process (42, 43, ...),
// so a test must not expect a particular nonce.
std::uint64_t counter() {
  static std::uint64_t n = 41;
  return ++n;
}

// Cuts at each semicolon, then at blanks; the first word is the name. "base-uri 'self'; img-src
// data:" gives two entries. A blank part would add an entry with an empty name, and a repeated
// directive would collect its sources in one entry.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> out;
  std::stringstream parts(policy);
  for (std::string part; std::getline(parts, part, ';');) {
    std::stringstream words(part);
    std::string name;
    words >> name;
    auto& sources = out[name];
    for (std::string s; words >> s;) sources.push_back(s);
  }
  return out;
}

struct Lookup {
  const char* request;
  const char* key;
};

class AssetLookup : public ::testing::TestWithParam<Lookup> {};

TEST_P(AssetLookup, ResolvesToTheExpectedEntry) {
  const auto& c = GetParam();
  EXPECT_EQ(resolve_asset_key(kTable, c.request), c.key) << c.request;
}

// An exact key is taken as it is; otherwise ".html" or "/index.html" is added, and what still
// matches nothing ends at the start page. So "/docs" gives "/docs.html", "/guide" gives
// "/guide/index.html" and "/no/such/file.png" gives "/index.html". Paths with "..", a NUL or bytes
// that are not UTF-8 end at the start page too, not in an error.
INSTANTIATE_TEST_SUITE_P(
    FallbackChain, AssetLookup,
    ::testing::Values(Lookup{"/", "/index.html"}, Lookup{"", "/index.html"},
                      Lookup{"/assets/index-b.js", "/assets/index-b.js"},
                      Lookup{"/assets/index-b.js/", "/assets/index-b.js"},  // one trailing slash dropped
                      Lookup{"/docs", "/docs.html"}, Lookup{"/guide", "/guide/index.html"},
                      Lookup{"/guide/", "/guide/index.html"}, Lookup{"/no/such/file.png", "/index.html"},
                      Lookup{"/assets/index%2Db.js", "/assets/index-b.js"},  // percent-decoded
                      Lookup{"/assets%2Findex-b.js", "/assets/index-b.js"},  // encoded slash is just a key byte
                      Lookup{"/../index.html", "/index.html"}, Lookup{"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
                      Lookup{"/index.html%00.js", "/index.html"}, Lookup{"/%ff%fe", "/index.html"},
                      Lookup{"/INDEX.HTML", "/index.html"}, Lookup{"index.html", "/index.html"}));

TEST(AssetServe, StartPageCarriesThePolicyWithEveryScriptHash) {
  auto served = serve_asset(kTable, "/", RELEASE_CSP, counter);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->mime, "text/html");
  ASSERT_TRUE(served->policy);
  auto d = directives(*served->policy);
  // The hashes follow the policy's own sources in table order. They belong to the table and not to
  // one page, so each HTML page gets them all.
  EXPECT_EQ(d["script-src"], (std::vector<std::string>{"'self'", "'sha256-AAA='", "'sha256-BBB='"}));
  EXPECT_EQ(d["style-src"], (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
  EXPECT_EQ(d["base-uri"], (std::vector<std::string>{"'self'"}));
  EXPECT_EQ(d["form-action"], (std::vector<std::string>{"'none'"}));
  // Serving must neither lose a directive nor add one: the page has no style nonce, so style-src
  // stays as written.
  EXPECT_EQ(d.size(), 10u);
  // No nonce, so serving again gives the same policy.
  EXPECT_EQ(serve_asset(kTable, "/", RELEASE_CSP, counter)->policy, served->policy);
}

TEST(AssetServe, UnknownPathShowsTheStartPageWithItsPolicy) {
  auto served = serve_asset(kTable, "/missing", RELEASE_CSP, counter);
  ASSERT_TRUE(served);
  // The reported path is the entry that was found, not the one asked for, and the policy goes by
  // that entry as well.
  EXPECT_EQ(served->path, "/index.html");
  EXPECT_TRUE(served->policy);
}

TEST(AssetServe, NonHtmlGetsNoPolicyAndItsMimeType) {
  auto css = serve_asset(kTable, "/assets/index-a.css", RELEASE_CSP, counter);
  ASSERT_TRUE(css);
  EXPECT_FALSE(css->policy);
  EXPECT_EQ(css->mime, "text/css");
  EXPECT_EQ(css->bytes, "body{}");
  EXPECT_EQ(serve_asset(kTable, "/assets/index-b.js", RELEASE_CSP, counter)->mime, "text/javascript");
}

TEST(AssetServe, NoReleasePolicyMeansNoHeader) {
  EXPECT_FALSE(serve_asset(kTable, "/", std::nullopt, counter)->policy);
}

TEST(AssetServe, EmptyTableHasNothingToServe) {
  const AssetTable empty{};
  // Without a start page even the last fallback fails, and the result is empty.
  EXPECT_FALSE(serve_asset(empty, "/", RELEASE_CSP, counter));
}

TEST(PolicyMerge, PlaceholdersBecomeFreshNoncesInPageAndPolicy) {
  auto served = serve_asset(kTable, "/nonced.html", RELEASE_CSP, counter);
  ASSERT_TRUE(served && served->policy);
  EXPECT_EQ(served->bytes.find(kScriptNoncePlaceholder), std::string::npos);
  EXPECT_EQ(served->bytes.find(kStyleNoncePlaceholder), std::string::npos);
  auto d = directives(*served->policy);
  const auto& script = d["script-src"];
  ASSERT_EQ(script.size(), 4u);  // 'self', one nonce, two hashes
  EXPECT_EQ(script[1].rfind("'nonce-", 0), 0u);
  // Cuts off the 7 characters of 'nonce- with its opening quote, and the closing quote: 'nonce-42'
  // has 10 characters, so 10 - 8 = 2 are taken from position 7. The page must carry the same value
  // as the policy, or the browser would refuse its script.
  const std::string nonce = script[1].substr(7, script[1].size() - 8);
  EXPECT_NE(served->bytes.find("nonce=\"" + nonce + "\""), std::string::npos);
  const auto& style = d["style-src"];
  EXPECT_EQ(style[0], "'self'");
  EXPECT_EQ(style[1], "'unsafe-inline'");
  // The nonce comes after the sources the policy already had, so those keep their places.
  EXPECT_EQ(style.back().rfind("'nonce-", 0), 0u);
}

TEST(PolicyMerge, CreatesMissingDirectiveAndKeepsSelfOnce) {
  std::string page;
  // The page is passed as a variable because the merge writes the nonces into it; this one is
  // empty, so only the hash is added. A script-src created for it starts with 'self', so the
  // page's own scripts still load.
  const auto merged = merge_page_policy("default-src 'none'", page, {"'sha256-X='"}, {}, counter);
  auto d = directives(merged);
  EXPECT_EQ(d["script-src"], (std::vector<std::string>{"'self'", "'sha256-X='"}));
  EXPECT_EQ(d["default-src"], (std::vector<std::string>{"'none'"}));
  // Uses count because the [] of a map would create the entry it looks for.
  EXPECT_EQ(d.count("style-src"), 0u);  // nothing to add, so not created
  const auto again = merge_page_policy("script-src  'self'   https://a ;; ", page, {"'sha256-X='"}, {}, counter);
  // Compared as text, since splitting would hide the tidying: runs of blanks shrink to one, empty
  // parts vanish, and the 'self' already there is not repeated.
  EXPECT_EQ(again, "script-src 'self' https://a 'sha256-X='");
}

TEST(Policies, DevelopmentPolicyDiffersOnlyWhereIntended) {
  auto release = directives(std::string(RELEASE_CSP));
  auto dev = directives(std::string(DEV_CSP));
  EXPECT_EQ(dev["script-src"], (std::vector<std::string>{"'self'", "'unsafe-inline'", "'unsafe-eval'"}));
  EXPECT_EQ(dev.count("base-uri"), 0u);
  EXPECT_EQ(dev.count("form-action"), 0u);
  auto connect = dev["connect-src"];
  // The development policy must also admit the local server's web socket, which 'self' and the
  // release sources do not name.
  EXPECT_NE(std::find(connect.begin(), connect.end(), "ws://localhost:1420"), connect.end());
  for (const char* same : {"default-src", "style-src", "img-src", "font-src", "media-src", "object-src"}) {
    EXPECT_EQ(dev[same], release[same]) << same;
  }
  auto rc = release["connect-src"];
  EXPECT_NE(std::find(rc.begin(), rc.end(), "ipc:"), rc.end());
}

TEST(Policies, ConnectSourcesOfTheWebBuildFollowTheCommandChannel) {
  const std::string_view google[] = {"https://oauth2.googleapis.com", "https://www.googleapis.com"};
  // The fourth field holds the addresses the web build connects to; they have to turn up in both
  // policies.
  const AssetTable table{{}, {}, {}, google};
  const ShellConfig config = build_app_context(table);
  // The build's addresses come after the fixed sources; the development policy puts its local
  // server after them.
  EXPECT_EQ(directives(config.release_csp)["connect-src"],
            (std::vector<std::string>{"'self'", "data:", "ipc:", "http://ipc.localhost",
                                      "https://oauth2.googleapis.com", "https://www.googleapis.com"}));
  EXPECT_EQ(
      directives(config.dev_csp)["connect-src"],
      (std::vector<std::string>{"'self'", "data:", "ipc:", "http://ipc.localhost", "https://oauth2.googleapis.com",
                                "https://www.googleapis.com", "ws://localhost:1420", "http://localhost:1420"}));
  // A build without Drive endpoints reaches nothing remote; a source named
  // twice is listed once; the other directives stay as they were.
  EXPECT_EQ(directives(build_app_context(AssetTable{}).release_csp)["connect-src"],
            (std::vector<std::string>{"'self'", "data:", "ipc:", "http://ipc.localhost"}));
  // Two kinds of repeat: an address named twice in the list, and "ipc:", which the policy already
  // has. Of the three, only one is added.
  const std::string_view twice[] = {"http://127.0.0.1:*", "http://127.0.0.1:*", "ipc:"};
  const auto test_policy = with_connect_sources(RELEASE_CSP, twice);
  EXPECT_EQ(directives(test_policy)["connect-src"],
            (std::vector<std::string>{"'self'", "data:", "ipc:", "http://ipc.localhost", "http://127.0.0.1:*"}));
  EXPECT_EQ(directives(test_policy)["form-action"], (std::vector<std::string>{"'none'"}));
  // A policy without connect-src comes back unchanged, unlike merge_page_policy, which creates a
  // missing script-src.
  EXPECT_EQ(with_connect_sources("default-src 'self'", twice), "default-src 'self'");
}

}  // namespace
}  // namespace quillet
