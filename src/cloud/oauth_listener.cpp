/*
 * Catches the browser's redirect at the end of a sign-in on a loopback port. oauth_listen opens
 * the socket, passes it to SignInListeners::start and returns the port at once;
 * serve_oauth_redirect then runs on its own thread. That thread sends the same page whatever was
 * asked and ends with an "oauth-code" event, carrying the request target or "timeout", or without
 * one when stop() signals the shared eventfd. Once started, the thread owns the listening socket
 * and closes it.
 */
#include "cloud/oauth_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <system_error>
#include <thread>
#include <vector>

#include <glib.h>

#include "lib/os_error.h"
#include "lib/percent_decode.h"

namespace quillet {
namespace {

using Clock = std::chrono::steady_clock;
using EmitEvent = std::function<void(const std::string&, const nlohmann::json&)>;

constexpr std::string_view kPage =
    "<html><body style=\"font-family:sans-serif;text-align:center;margin-top:20vh\"><h2>Return to Vellora: "
    "Quillet</h2><p>You can close this tab. The app will tell you if Google Drive is connected.</p></body></html>";

bool is_white_space(gunichar c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

// An accepted connection that has not been read yet. They all get the same read limit and are
// queued in order of arrival, so the front one is the first to expire.
struct Connection {
  int fd;
  Clock::time_point read_deadline;
};

void send_reply(int fd) {
  static const std::string reply = oauth_reply();
  std::size_t done = 0;
  while (done < reply.size()) {
    // send may take only part of the reply, hence the loop. Without MSG_NOSIGNAL, a browser that
    // has already gone would raise SIGPIPE, which by default ends the process.
    const ssize_t n = ::send(fd, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a failed write is ignored
    done += static_cast<std::size_t>(n);
  }
}

// Ends a connection after its reply. Unread request bytes would make the
// close a reset that can cost the browser the page, so what is already
// there is discarded first (never judged: only the first read counts).
void finish(int fd) {
  ::shutdown(fd, SHUT_WR);
  char sink[4096];
  // At most 16 * 4096 = 65536 bytes are discarded, without waiting, so a client that keeps sending
  // cannot hold the thread.
  for (int i = 0; i < 16; ++i) {
    if (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) <= 0) break;
  }
  ::close(fd);
}

// Other requests a browser makes, such as "/favicon.ico", carry neither and leave the listener
// waiting; a refused sign-in with "error=" ends it like a granted one.
bool carries_result(const std::string& target) {
  return target.find("code=") != std::string::npos || target.find("error=") != std::string::npos;
}

void serve_oauth_redirect(int listener, int stop_fd, EmitEvent emit, std::chrono::milliseconds life,
                          std::chrono::milliseconds read_limit) {
  // Set once: connections that arrive do not extend the wait.
  const auto deadline = Clock::now() + life;
  std::deque<Connection> waiting;
  auto close_all = [&] {
    for (const auto& c : waiting) ::close(c.fd);
    waiting.clear();
    ::close(listener);
  };
  auto emit_once = [&](const std::string& payload) {
    // An exception leaving the thread's function would end the whole program.
    try {
      if (emit) emit("oauth-code", nlohmann::json(payload));
    } catch (...) {
      // a failed emission is ignored; the page just hears nothing more
    }
  };

  // After an accept that failed for another reason than "nothing waiting"
  // (out of descriptors), the connection stays queued and the listener
  // stays readable: it is left out of the poll until then, so the thread
  // waits rather than spins.
  auto accept_again = Clock::time_point::min();

  for (;;) {
    auto now = Clock::now();
    if (now >= deadline) {
      close_all();
      emit_once("timeout");
      return;
    }

    // Silent connections past their limit count as empty requests.
    while (!waiting.empty() && waiting.front().read_deadline <= now) {
      send_reply(waiting.front().fd);
      finish(waiting.front().fd);
      waiting.pop_front();
    }

    const bool accepting = now >= accept_again;
    std::vector<pollfd> fds;
    // poll skips a negative descriptor and reports no events for it. The slot stays in place, so
    // the stop descriptor is always at 1 and waiting[i] at i + 2.
    fds.push_back({accepting ? listener : -1, POLLIN, 0});
    fds.push_back({stop_fd, POLLIN, 0});
    for (const auto& c : waiting) fds.push_back({c.fd, POLLIN, 0});
    // The cast rounds down, so 0.4 ms left would become 0 and poll would spin; the added
    // millisecond lets it wake just past the deadline.
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    if (!waiting.empty()) {
      const auto first = std::chrono::duration_cast<std::chrono::milliseconds>(waiting.front().read_deadline - now);
      wait = std::min<long long>(wait, first.count() + 1);
    }
    if (!accepting) {
      const auto paused = std::chrono::duration_cast<std::chrono::milliseconds>(accept_again - now);
      wait = std::min<long long>(wait, paused.count() + 1);
    }
    wait = std::min<long long>(wait, ACCEPT_POLL_MS);
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait));
    if (ready < 0) {
      // An interrupted poll is retried at once. Other errors pause first, and the deadline is
      // still checked at the top of the loop.
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(ACCEPT_POLL_MS));
      continue;
    }
    if (ready == 0) continue;
    // The app is ending: nobody is left to hear the result.
    if (fds[1].revents) {
      close_all();
      return;
    }

    // Serve the connections that have spoken, oldest first.
    std::deque<Connection> still_waiting;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      const auto& c = waiting[i];
      // Hang-ups and errors count as well, so a dead connection is read and removed instead of
      // waking every following poll.
      if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) {
        still_waiting.push_back(c);
        continue;
      }
      std::string buffer(MAX_REDIRECT_REQUEST_BYTES, '\0');
      ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        still_waiting.push_back(c);
        continue;
      }
      // A closed or failed connection becomes an empty request: it has no target, so it is
      // finished without ending the wait.
      buffer.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
      const std::string target = request_target(buffer);
      send_reply(c.fd);
      finish(c.fd);
      if (carries_result(target)) {
        // The connections not yet looked at join those kept, so close_all closes each one once.
        // c.fd is left out because finish has already closed it.
        for (std::size_t j = i + 1; j < waiting.size(); ++j) still_waiting.push_back(waiting[j]);
        waiting = std::move(still_waiting);
        close_all();
        emit_once(target);
        return;
      }
    }
    waiting = std::move(still_waiting);

    if (fds[0].revents & POLLIN) {
      for (;;) {
        // The accepted socket does not inherit the listener's non-blocking mode on Linux, which is
        // why the reads pass MSG_DONTWAIT.
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
          if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            accept_again = Clock::now() + std::chrono::milliseconds(ACCEPT_POLL_MS);
          break;  // normally: nobody else is waiting
        }
        // Sends on this socket block, so the limit of two seconds keeps a client that reads
        // nothing from stalling the one thread that serves them all.
        const timeval send_limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
        // When the queue is full, the oldest silent connection gets the page and makes room, so
        // idle connections cannot shut out the one with the result.
        if (waiting.size() >= MAX_WAITING_CONNECTIONS) {
          send_reply(waiting.front().fd);
          finish(waiting.front().fd);
          waiting.pop_front();
        }
        waiting.push_back({fd, Clock::now() + read_limit});
      }
    }
  }
}

}  // namespace

std::string oauth_reply() {
  std::string reply = "HTTP/1.1 200 OK\r\n";
  reply += "Content-Type: text/html; charset=utf-8\r\n";
  reply += "Cache-Control: no-store\r\n";
  reply += "Content-Length: " + std::to_string(kPage.size()) + "\r\n";
  reply += "Connection: close\r\n\r\n";
  reply += kPage;
  return reply;
}

// "GET /?code=abc HTTP/1.1" gives "/?code=abc"; a line with fewer than two words gives an empty
// string. The bytes pass through utf8_lossy first because the GLib calls below expect valid UTF-8.
std::string request_target(std::string_view request_bytes) {
  const std::string text = utf8_lossy(request_bytes);
  std::string line = text.substr(0, text.find('\n'));
  if (line.size() < text.size() && !line.empty() && line.back() == '\r') line.pop_back();

  // Split on runs of Unicode white space and take the second word.
  int word = 0;
  bool in_word = false;
  std::string target;
  const char* p = line.c_str();
  const char* end = p + line.size();
  while (p < end) {
    const char* next = g_utf8_next_char(p);
    const bool space = is_white_space(g_utf8_get_char(p));
    // A word is counted where white space turns into text, so several blanks in a row still
    // separate only two words.
    if (!space && !in_word) ++word;
    in_word = !space;
    if (in_word && word == 2) target.append(p, next);
    if (word > 2) break;
    p = next;
  }
  return target;
}

namespace {
std::atomic<std::chrono::milliseconds::rep> g_sign_in_wait_ms{SIGN_IN_WAIT.count()};
}  // namespace

std::chrono::milliseconds sign_in_wait() { return std::chrono::milliseconds(g_sign_in_wait_ms.load()); }

void set_sign_in_wait(std::chrono::milliseconds life) { g_sign_in_wait_ms.store(life.count()); }

// One eventfd serves all the threads started here, each of which gets it as stop_fd.
SignInListeners::SignInListeners() : stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (stop_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

SignInListeners::~SignInListeners() {
  // The threads must be joined before the descriptor is closed, since they may still be polling
  // it.
  stop();
  ::close(stop_fd_);
}

// After stop() this returns false and never runs `serve`, so whatever `serve` was to clean up
// stays with the caller.
bool SignInListeners::start(std::function<void(int stop_fd)> serve) {
  std::lock_guard lock(mutex_);
  if (stopped_) return false;
  // Threads of earlier sign-ins that have ended are joined here, so the
  // list holds only the waiting ones.
  std::erase_if(running_, [](Running& r) {
    // Joining under the lock cannot deadlock: the flag is set under the same mutex as the thread's
    // last step, so a thread seen as finished no longer needs it.
    if (!*r.finished) return false;
    r.thread.join();
    return true;
  });
  // A plain bool is enough because it is read and written under mutex_. It is shared so that the
  // thread and its list entry can each outlive the other's copy.
  auto finished = std::make_shared<bool>(false);
  std::thread thread([serve = std::move(serve), stop_fd = stop_fd_, finished, this] {
    serve(stop_fd);
    std::lock_guard lock(mutex_);
    *finished = true;
  });
  running_.push_back({std::move(thread), std::move(finished)});
  return true;
}

void SignInListeners::stop() {
  // The threads are joined outside the lock, as each takes mutex_ to set its flag; joining while
  // holding it would deadlock.
  std::vector<Running> ending;
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
      stopped_ = true;
      const std::uint64_t one = 1;
      // serve_oauth_redirect never reads the counter, so the descriptor stays readable and this
      // single write wakes every thread.
      [[maybe_unused]] const ssize_t n = ::write(stop_fd_, &one, sizeof one);
    }
    ending.swap(running_);
  }
  for (auto& r : ending) r.thread.join();
}

CommandAnswer oauth_listen(const CommandHost& host, std::chrono::milliseconds life,
                           std::chrono::milliseconds read_limit) {
  if (!host.emit_event || !host.sign_in_listeners) return CommandAnswer::failure(kNoEventsText);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return CommandAnswer::failure(os_error_text(errno));
  // The error number comes in as an argument, so it is taken before close can change errno.
  auto fail = [fd](int err) {
    ::close(fd);
    return CommandAnswer::failure(os_error_text(err));
  };
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one; getsockname below reads the choice back into `address`
  // for the answer.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail(errno);
  // Listening starts before the port is returned, so a browser that connects before the thread
  // runs is queued, not refused.
  if (::listen(fd, 16) != 0) return fail(errno);
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return fail(errno);
  const int flags = ::fcntl(fd, F_GETFL);
  // The accept loop runs until nobody is waiting. On a blocking socket that last accept would hang
  // and miss both the stop signal and the deadline.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail(errno);

  try {
    const bool started = host.sign_in_listeners->start([fd, emit = host.emit_event, life, read_limit](int stop_fd) {
      serve_oauth_redirect(fd, stop_fd, emit, life, read_limit);
    });
    // If start refuses or throws, no thread has taken the socket, so it is closed here.
    if (!started) return fail(ECANCELED);
  } catch (const std::system_error& e) {
    return fail(e.code().value());
  }
  return CommandAnswer::success(ntohs(address.sin_port));
}

}  // namespace quillet
