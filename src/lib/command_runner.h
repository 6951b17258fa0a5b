// Runs command bodies away from the main loop and hands each answer back
// on it. A body that waits on the disk runs on one of GLib's worker threads
// (GTask); one that has an async library call starts it on the main context
// and finishes from its callback. Calls that share an order key run one
// after another in the order they came (two writes to one file); all others
// run side by side.
//
// "The order they came" is the order of arrival, not of readiness: a call
// takes its place when its request arrives, while its body may still take
// long to read, so a small later write cannot overtake a large earlier one.
// A call whose key comes with its body holds every later keyed call until
// its body is read, since it may turn out to share their key.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/command_request.h"

namespace quillet {

/// Hands a body's answer back; called once, on the runner's main context.
using Finish = std::function<void(CommandAnswer)>;
/// A body that starts on the main context and calls its Finish later.
using AsyncBody = std::function<void(Finish)>;
/// A body that may block; it runs on a worker thread.
using BlockingBody = std::function<CommandAnswer()>;

/// A call's place in the runner's order, taken when the call arrives. It
/// is used up by starting the call; dropped unused (the call ended before
/// its body could run), it gives the place up and the calls behind it go
/// on. Main context only.
class CommandPlace {
 public:
  CommandPlace() = default;
  CommandPlace(CommandPlace&& other) noexcept;
  CommandPlace& operator=(CommandPlace&& other) noexcept;
  ~CommandPlace();

 private:
  friend class CommandRunner;
  struct Owner;
  std::weak_ptr<Owner> owner_;
  std::uint64_t id_ = 0;
};

class CommandRunner {
 public:
  /// Answers go to the calling thread's default main context.
  CommandRunner();
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  /// Takes the place of a call that has just arrived: under `order_key`
  /// when the key is known already ("" for a call that keeps no order), or
  /// nothing when the key comes with the body.
  CommandPlace take_place(std::optional<std::string> order_key);

  /// Runs `body` on a worker thread, then `done` on the main context. An
  /// exception from the body answers "internal error". Without a place the
  /// call takes one now.
  void run_blocking(std::string order_key, BlockingBody body, Finish done, CommandPlace place = {});
  /// Starts `body` on the main context once the calls before it on its key
  /// have ended.
  void run_async(std::string order_key, AsyncBody body, Finish done, CommandPlace place = {});

  /// Takes no more work, answers nothing more and starts no waiting body;
  /// returns when the bodies running on workers have ended, so a write in
  /// progress is completed rather than cut.
  void close();

 private:
  using State = CommandPlace::Owner;
  std::shared_ptr<State> state_;
};

/// Runs an async body to its end on a private main context of the calling
/// thread (for callers that want the answer now, such as tests).
CommandAnswer run_to_end(const AsyncBody& body);

}  // namespace quillet
