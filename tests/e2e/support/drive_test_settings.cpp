// The Drive test executable's start-up settings: the embedded start page
// (the Drive test web build), and a sign-in listener life a test may
// shorten with QUILLET_TEST_SIGN_IN_WAIT_MS so a timeout takes seconds.
#include <cstdlib>
#include <string>

#include "cloud/oauth_listener.h"
#include "shell/shell.h"

namespace quillet {

std::optional<std::string> start_url_override() { return std::nullopt; }

void before_config_build() {}

namespace {

const bool kSignInWaitSet = [] {
  const char* text = std::getenv("QUILLET_TEST_SIGN_IN_WAIT_MS");
  if (!text || !*text) return false;
  char* end = nullptr;
  const long long ms = std::strtoll(text, &end, 10);
  if (*end != '\0' || ms <= 0) return false;
  set_sign_in_wait(std::chrono::milliseconds(ms));
  return true;
}();

}  // namespace
}  // namespace quillet
