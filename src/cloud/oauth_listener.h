// The one-shot loopback listener that receives the browser's sign-in
// redirect. Each call opens its own socket on 127.0.0.1 at a port the
// system picks and starts one thread that answers every request with a
// fixed page, hands the first target holding "code=" or "error=" to the
// page as the "oauth-code" event, or "timeout" when none came in time.
//
// One thread watches the listener and every accepted connection together
// (poll), and each connection has its own read time limit, so a browser's
// idle pre-connection cannot stall the real redirect behind it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <string>
#include <string_view>

#include "lib/command_request.h"

namespace quillet {

inline constexpr std::chrono::milliseconds SIGN_IN_WAIT{300'000};
inline constexpr int ACCEPT_POLL_MS = 100;
inline constexpr std::size_t MAX_REDIRECT_REQUEST_BYTES = 4096;
/// How long an accepted connection may stay silent before it is answered
/// with an empty target and closed.
inline constexpr std::chrono::milliseconds CONNECTION_READ_LIMIT{10'000};
/// Connections waiting for their first bytes at one time; the oldest is
/// answered and closed when more arrive.
inline constexpr std::size_t MAX_WAITING_CONNECTIONS = 32;

/// The page every connection gets, with its status line and headers.
std::string oauth_reply();

/// The second word of the request's first line ("" when there is none),
/// the bytes read as UTF-8 with bad sequences replaced.
std::string request_target(std::string_view request_bytes);

/// The shell's text when the host cannot send events to the page.
inline constexpr const char* kNoEventsText = "Events cannot reach the page from here.";

/// The life of the listeners the command opens: SIGN_IN_WAIT, unless a test
/// executable shortened it at start with set_sign_in_wait.
std::chrono::milliseconds sign_in_wait();
void set_sign_in_wait(std::chrono::milliseconds life);

/// The listeners' threads. stop() ends each one still waiting (its sockets
/// closed, no event sent) and joins it; nothing runs after it returns, so
/// no listener calls into an owner that is gone. Thread-safe.
class SignInListeners {
 public:
  SignInListeners();
  ~SignInListeners();
  SignInListeners(const SignInListeners&) = delete;
  SignInListeners& operator=(const SignInListeners&) = delete;

  /// Runs `serve(stop_fd)` on a thread of its own; `stop_fd` becomes
  /// readable when the listener must end. False once stopped.
  bool start(std::function<void(int stop_fd)> serve);
  void stop();

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<bool> finished;
  };
  std::mutex mutex_;
  std::vector<Running> running_;
  int stop_fd_ = -1;
  bool stopped_ = false;
};

/// Opens the listener and starts its thread on `host.sign_in_listeners`;
/// answers the port as a number, or the system's error text. `life` and `read_limit` exist for tests.
CommandAnswer oauth_listen(const CommandHost& host, std::chrono::milliseconds life = sign_in_wait(),
                           std::chrono::milliseconds read_limit = CONNECTION_READ_LIMIT);

}  // namespace quillet
