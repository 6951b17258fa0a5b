#pragma once

// What the native tests share: a scratch folder that cleans up after itself,
// and whole-file reads and writes for checking what a command left on disk.

#include <glib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "lib/command_request.h"

namespace quillet::test_support {

// Turns the main context until `done` holds or the time is up.
template <typename Pred>
bool spin_until(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end)
    g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// A fresh folder in the system temp folder whose name has a blank in it,
// removed with all it holds at the end of the test. With `inner`, path() is
// a folder of that name made inside it, so a test can give the folder an
// awkward name of its own (non-ASCII, several blanks).
class TempFolder {
 public:
  explicit TempFolder(const std::string& inner = "") {
    std::string pattern = (std::filesystem::temp_directory_path() / "qt test XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("Could not make a folder in " + pattern);
    root_ = pattern;
    path_ = inner.empty() ? root_ : root_ + "/" + inner;
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string root_;
  std::string path_;
};

// The file's bytes as they are; empty when it cannot be read.
inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's content with `text`, byte for byte.
inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline RawBody bytes_of(const std::string& text) { return RawBody(text.begin(), text.end()); }

}  // namespace quillet::test_support
