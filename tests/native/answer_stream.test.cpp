/*
 * Tests the stream that carries an answer's text to the web view: the whole text arrives, no read
 * gives more than kAnswerReadBytes, and the string is shared instead of copied. Drain takes the
 * asynchronous path, driven by turning the default main context by hand until it reports the end.
 * The ownership test reads synchronously and watches the string through a weak pointer.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lib/answer_stream.h"
#include "lib/glib_ptr.h"

namespace quillet {
namespace {

std::shared_ptr<const std::string> pattern(std::size_t size) {
  std::string text(size, '\0');
  // A period of 23 does not divide a buffer of 8192 bytes (the remainder is 4), so a lost or
  // repeated block shifts the letters and shows up in the comparison.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
  return std::make_shared<const std::string>(std::move(text));
}

// Reads as the web view does: async reads into an 8 KiB buffer, each
// started from the last one's callback, until one gives 0.
struct Drain {
  explicit Drain(GInputStream* s) : stream(s) {}
  GInputStream* stream;
  std::vector<char> buffer = std::vector<char>(8192);
  std::string bytes;
  gssize largest = 0;
  bool done = false;
  std::string error;

  void next() {
    // The read finishes later and gets this as its data, so the Drain must stay alive and in place
    // until done is set.
    g_input_stream_read_async(stream, buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, nullptr, on_read, this);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Drain*>(data);
    GErrorGuard error;
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, error.out());
    // 0 is the end of the stream and -1 an error; both stop the chain, and only the error text,
    // expected to be empty after a plain end, tells them apart.
    if (n <= 0) {
      self->error = error.message();
      self->done = true;
      return;
    }
    self->bytes.append(self->buffer.data(), static_cast<std::size_t>(n));
    self->largest = std::max(self->largest, n);
    self->next();
  }
};

TEST(AnswerStream, GivesEveryByteInReadsSmallEnoughToTravelInline) {
  // Covers nothing, one byte, exactly one full read, and a size that leaves 7 bytes over after 384
  // buffers of 8192.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kAnswerReadBytes, std::size_t{3 * 1024 * 1024 + 7}}) {
    const auto text = pattern(size);
    GObjectPtr<GInputStream> stream(answer_stream_new(text), adopt);
    Drain drain(stream.get());
    drain.next();
    while (!drain.done) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(drain.error, "") << size;
    EXPECT_EQ(drain.bytes, *text) << size;
    EXPECT_LE(drain.largest, static_cast<gssize>(kAnswerReadBytes)) << size;
  }
}

TEST(AnswerStream, KeepsTheAnswerAliveWithoutCopyingIt) {
  auto text = pattern(100);
  const char* const data = text->data();
  GObjectPtr<GInputStream> stream(answer_stream_new(text), adopt);
  std::weak_ptr<const std::string> watched = text;
  // From here the stream holds the only lasting reference; the one from lock() below ends with its
  // statement.
  text.reset();
  ASSERT_FALSE(watched.expired());
  EXPECT_EQ(watched.lock()->data(), data);
  char buffer[8];
  EXPECT_EQ(g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr), 8);
  EXPECT_EQ(std::string(buffer, 8), pattern(8)->substr(0, 8));
  // Drops the last reference to the stream, which must let go of the string too.
  stream = GObjectPtr<GInputStream>();
  EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace quillet
