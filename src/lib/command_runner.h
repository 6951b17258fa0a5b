// Runs command bodies away from the main loop and hands each answer back
// on it. A body that waits on the disk runs on one of GLib's worker threads
// (GTask); one that has an async library call starts it on the main context
// and finishes from its callback. Calls that share an order key run one
// after another in the order they came (two writes to one file); all others
// run side by side.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lib/command_request.h"

namespace quillet {

/// Hands a body's answer back; called once, on the runner's main context.
using Finish = std::function<void(CommandAnswer)>;
/// A body that starts on the main context and calls its Finish later.
using AsyncBody = std::function<void(Finish)>;
/// A body that may block; it runs on a worker thread.
using BlockingBody = std::function<CommandAnswer()>;

class CommandRunner {
 public:
  /// Answers go to the calling thread's default main context.
  CommandRunner();
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  /// Runs `body` on a worker thread, then `done` on the main context. An
  /// exception from the body answers "internal error".
  void run_blocking(std::string order_key, BlockingBody body, Finish done);
  /// Starts `body` on the main context once its key is free.
  void run_async(std::string order_key, AsyncBody body, Finish done);

  /// Takes no more work, answers nothing more and starts no waiting body;
  /// returns when the bodies running on workers have ended, so a write in
  /// progress is completed rather than cut.
  void close();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

/// Runs an async body to its end on a private main context of the calling
/// thread (for callers that want the answer now, such as tests).
CommandAnswer run_to_end(const AsyncBody& body);

}  // namespace quillet
