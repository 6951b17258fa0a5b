// Launcher names made from notebook titles: never empty, UTF-8, no blank
// at either end, only the characters the rule keeps (so no "/", ".",
// control character or quote can reach the file name), and naming a name
// again changes nothing.
#include <glib.h>

#include "export/launcher_name.h"
#include "fuzz_support.h"
#include "lib/utf8_check.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view title = fuzz::bytes_as_text(data, size);
  const std::string name = launcher_name(title);

  FUZZ_CHECK(!name.empty());
  FUZZ_CHECK(is_utf8(name));
  FUZZ_CHECK(name.front() != ' ' && name.back() != ' ');
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) FUZZ_CHECK(g_ascii_isalnum(c) || c == ' ' || c == '#' || c == '-' || c == '_');
  }
  // Each title character (or stray byte) gives at most one character.
  FUZZ_CHECK(name == "Notebook" ||
             static_cast<std::size_t>(g_utf8_strlen(name.data(), static_cast<gssize>(name.size()))) <= title.size());
  FUZZ_CHECK(launcher_name(name) == name);
  return 0;
}
