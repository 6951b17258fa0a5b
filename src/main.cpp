#include <cstdio>
#include <cstring>

#include "config/build_settings.h"

namespace app {
[[noreturn]] void run(int argc, char** argv);
}

int main(int argc, char** argv) {
  // The same line the interface shows in its menus and help panel.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s \u00b7 Version %s\n", quillet::kProductTitle, quillet::kAppVersion);
    return 0;
  }
  app::run(argc, argv);
}
