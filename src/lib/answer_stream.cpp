/*
 * Serves a shared string as a GInputStream in small reads. The blocking and the async read both go
 * through one helper, which copies the next piece and moves the offset, so they share a single
 * position. Cancellation is checked before the helper runs, and a cancelled read therefore
 * consumes nothing.
 */
#include "lib/answer_stream.h"

#include <algorithm>
#include <cstring>

namespace {

struct AnswerStream {
  // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
  // parent.
  GInputStream parent;
  // Heap-held: a GObject instance is plain C memory.
  std::shared_ptr<const std::string>* bytes;
  gsize offset;
};

struct AnswerStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(AnswerStream, answer_stream, G_TYPE_INPUT_STREAM)

AnswerStream* as_answer(gpointer stream) { return reinterpret_cast<AnswerStream*>(stream); }

gssize take(AnswerStream* self, void* buffer, gsize count) {
  const std::string& bytes = **self->bytes;
  // With 9000 bytes and a count of 8192, successive reads give 4000, 4000, 1000 and then 0, which
  // a GInputStream reader takes as the end.
  const gsize n = std::min<gsize>({count, quillet::kAnswerReadBytes, bytes.size() - self->offset});
  std::memcpy(buffer, bytes.data() + self->offset, n);
  self->offset += n;
  return static_cast<gssize>(n);
}

gssize answer_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  return take(as_answer(stream), buffer, count);
}

// The bytes are at hand: the read is done at once, and the task answers on
// the next turn of the loop, as any async read does.
void answer_stream_read_async(GInputStream* stream, void* buffer, gsize count, int io_priority,
                              GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  GTask* task = g_task_new(stream, cancellable, callback, user_data);
  g_task_set_priority(task, io_priority);
  GError* error = nullptr;
  if (g_cancellable_set_error_if_cancelled(cancellable, &error)) g_task_return_error(task, error);
  else g_task_return_int(task, take(as_answer(stream), buffer, count));
  // Drops only this function's reference; the task holds its own until the callback has run.
  g_object_unref(task);
}

gssize answer_stream_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

void answer_stream_finalize(GObject* object) {
  // Frees the heap-held pointer, and the string with it only if no one else shares it. Deleting
  // null is harmless, should the stream end before its bytes were set.
  delete as_answer(object)->bytes;
  G_OBJECT_CLASS(answer_stream_parent_class)->finalize(object);
}

void answer_stream_class_init(AnswerStreamClass* klass) {
  GInputStreamClass* stream = G_INPUT_STREAM_CLASS(klass);
  stream->read_fn = answer_stream_read;
  // Without this override, GInputStream's default would run the blocking read on a worker thread.
  stream->read_async = answer_stream_read_async;
  stream->read_finish = answer_stream_read_finish;
  G_OBJECT_CLASS(klass)->finalize = answer_stream_finalize;
}

void answer_stream_init(AnswerStream* self) {
  self->bytes = nullptr;
  self->offset = 0;
}

}  // namespace

namespace quillet {

GInputStream* answer_stream_new(std::shared_ptr<const std::string> bytes) {
  auto* self = static_cast<AnswerStream*>(g_object_new(answer_stream_get_type(), nullptr));
  self->bytes = new std::shared_ptr<const std::string>(std::move(bytes));
  return G_INPUT_STREAM(self);
}

}  // namespace quillet
