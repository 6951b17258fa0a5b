/*
 * Checks that a GInputStream is read into one byte buffer under a size limit, both through
 * asynchronous reads and on a worker thread. A small GObject stream defined here serves a known
 * pattern, can fail at a chosen byte and records which threads use it. The parameterized fixture
 * runs the shared tests both ways, turning the main loop until the callback has delivered its
 * result.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <optional>
#include <thread>

#include "lib/glib_ptr.h"
#include "lib/request_body.h"

// A body stream with no async read of its own (as the web view's is): it
// serves `size` bytes of a pattern and, when `fail_at` is reached first,
// fails there with an I/O error.
// It notes the threads that read it and that let it go.
struct BrokenStream {
  // Must stay the first field: GObject casts between an instance and its parent by using the same
  // address.
  GInputStream parent;
  gsize size;
  gsize fail_at;
  gsize served;
  bool read_on_caller;
  std::thread::id caller;
  // Points outside the stream, because the stream itself is gone by the time the test looks. Null
  // when no test asks for it.
  std::thread::id* finalized_on;
};
struct BrokenStreamClass {
  GInputStreamClass parent_class;
};

// Generates broken_stream_get_type and broken_stream_parent_class, and ties in the init and
// class_init functions by their names.
G_DEFINE_TYPE(BrokenStream, broken_stream, G_TYPE_INPUT_STREAM)

static gssize broken_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  auto* self = reinterpret_cast<BrokenStream*>(stream);
  if (std::this_thread::get_id() == self->caller) self->read_on_caller = true;
  if (self->served >= self->fail_at) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "the connection was closed");
    return -1;
  }
  const gsize end = std::min(self->size, self->fail_at);
  // Gives at most 100,000 bytes a call, so the reader has to cope with short reads. Once served
  // reaches size, n is 0, which GIO takes as the end of the stream.
  const gsize n = std::min<gsize>({count, end - self->served, 100'000});
  // The pattern follows the position in the whole body. As 251 is prime, a chunk lost or stored
  // twice shifts the pattern and shows up.
  for (gsize i = 0; i < n; ++i) static_cast<guint8*>(buffer)[i] = static_cast<guint8>((self->served + i) % 251);
  self->served += n;
  return static_cast<gssize>(n);
}

static void broken_stream_finalize(GObject* object) {
  auto* self = reinterpret_cast<BrokenStream*>(object);
  if (self->finalized_on) *self->finalized_on = std::this_thread::get_id();
  // The parent's finalize comes last, as self must not be used after it.
  G_OBJECT_CLASS(broken_stream_parent_class)->finalize(object);
}

static void broken_stream_class_init(BrokenStreamClass* klass) {
  G_INPUT_STREAM_CLASS(klass)->read_fn = broken_stream_read;
  G_OBJECT_CLASS(klass)->finalize = broken_stream_finalize;
}
// Nothing to set: GObject hands out zero-filled instances, so served starts at 0 and finalized_on
// at null.
static void broken_stream_init(BrokenStream*) {}

namespace quillet {
namespace {

// Call it on the test's own thread, which is noted as the caller. The default fail_at is never
// reached, and adopt takes over the reference that g_object_new returns.
GObjectPtr<GInputStream> body_stream(gsize size, gsize fail_at = G_MAXSIZE) {
  auto* stream = static_cast<BrokenStream*>(g_object_new(broken_stream_get_type(), nullptr));
  stream->size = size;
  stream->fail_at = fail_at;
  stream->caller = std::this_thread::get_id();
  return GObjectPtr<GInputStream>(G_INPUT_STREAM(stream), adopt);
}

BrokenStream* served(const GObjectPtr<GInputStream>& stream) { return reinterpret_cast<BrokenStream*>(stream.get()); }

// Each way of reading.
struct Reader {
  const char* name;
  bool on_worker;
};

class RequestBody : public ::testing::TestWithParam<Reader> {
 protected:
  // The callback writes to locals by reference, so this must not return before it has run.
  BodyRead read_all(GInputStream* stream, std::size_t max_bytes) {
    std::optional<BodyRead> result;
    int calls = 0;
    auto done = [&](BodyRead r) {
      ++calls;
      result = std::move(r);
    };
    if (GetParam().on_worker) read_body_on_worker(stream, max_bytes, done);
    else read_body_async(stream, max_bytes, done);
    while (!result) g_main_context_iteration(nullptr, TRUE);
    // A second answer would come on the loop right after the first.
    for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(calls, 1);
    return std::move(*result);
  }
};

TEST_P(RequestBody, ReadsAWholeBodyOfManyChunks) {
  const gsize size = 3 * 1024 * 1024 + 17;
  const auto read = read_all(body_stream(size).get(), 512u << 20);
  ASSERT_FALSE(read.error) << *read.error;
  ASSERT_EQ(read.bytes.size(), size);
  for (gsize i = 0; i < size; i += 4099) ASSERT_EQ(read.bytes[i], i % 251) << i;
  EXPECT_EQ(read.bytes.back(), (size - 1) % 251);
}

TEST_P(RequestBody, ABodyThatBreaksOffHalfwayIsAnErrorAndNoBytes) {
  // Over 2 MiB arrive before the failure, yet the result must hold none of them, so that half a
  // body cannot pass for a whole one.
  const auto read = read_all(body_stream(4 * 1024 * 1024, 2 * 1024 * 1024 + 5).get(), 512u << 20);
  ASSERT_TRUE(read.error);
  EXPECT_EQ(*read.error, "The request could not be read: the connection was closed");
  EXPECT_TRUE(read.bytes.empty());
}

TEST_P(RequestBody, RefusesMoreThanTheLimitWithoutReadingOnPastIt) {
  const gsize limit = 1024 * 1024 + 3;
  auto stream = body_stream(8 * limit);
  const auto read = read_all(stream.get(), limit);
  ASSERT_TRUE(read.error);
  EXPECT_EQ(*read.error, kBodyTooLargeText);
  EXPECT_TRUE(read.bytes.empty());
  // One byte past the limit is what tells a body that is too long from one that just fits; the
  // rest of the stream stays unread.
  EXPECT_EQ(served(stream)->served, limit + 1);

  const auto at_limit = read_all(body_stream(limit).get(), limit);
  EXPECT_FALSE(at_limit.error);
  EXPECT_EQ(at_limit.bytes.size(), limit);
}

TEST_P(RequestBody, NoStreamIsAnEmptyBody) {
  const auto read = read_all(nullptr, 10);
  EXPECT_FALSE(read.error);
  EXPECT_TRUE(read.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(EachWay, RequestBody, ::testing::Values(Reader{"AsyncReads", false}, Reader{"OnWorker", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RequestBodyOnWorker, ReadsOffTheCallingThreadAndLetsTheStreamGoOnIt) {
  std::thread::id finalized_on;
  std::optional<BodyRead> result;
  {
    // Closing this block drops the test's reference. A worker still holding one would put the
    // finalizing off, perhaps onto its own thread.
    auto stream = body_stream(5 * 1024 * 1024);
    served(stream)->finalized_on = &finalized_on;
    read_body_on_worker(stream.get(), 512u << 20, [&](BodyRead r) { result = std::move(r); });
    while (!result) g_main_context_iteration(nullptr, TRUE);
    EXPECT_FALSE(served(stream)->read_on_caller);
    EXPECT_EQ(served(stream)->served, 5u * 1024 * 1024);
  }
  EXPECT_EQ(finalized_on, std::this_thread::get_id());
  EXPECT_EQ(result->bytes.size(), 5u * 1024 * 1024);
}

}  // namespace
}  // namespace quillet
