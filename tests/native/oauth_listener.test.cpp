#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cloud/oauth_listener.h"

// Counts the accepts the listener makes: this definition stands in for
// the C library's within the test program and passes every call on.
namespace {
std::atomic<int> g_accept_failures{0};
std::atomic<std::chrono::steady_clock::rep> g_first_accept_failure{0};
}  // namespace

extern "C" int accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
  using Accept = int (*)(int, sockaddr*, socklen_t*, int);
  static const auto real = reinterpret_cast<Accept>(::dlsym(RTLD_NEXT, "accept4"));
  const int accepted = real(fd, address, length, flags);
  if (accepted < 0 && errno == EMFILE) {
    const int saved = errno;
    std::chrono::steady_clock::rep none = 0;
    g_first_accept_failure.compare_exchange_strong(none, std::chrono::steady_clock::now().time_since_epoch().count());
    ++g_accept_failures;
    errno = saved;
  }
  return accepted;
}

namespace quillet {
namespace {

using namespace std::chrono_literals;

// Collects the events the listener thread sends.
class EventLog {
 public:
  CommandHost host() {
    CommandHost h;
    h.emit_event = [this](const std::string& name, const nlohmann::json& payload) {
      std::lock_guard lock(mutex_);
      events_.emplace_back(name, payload);
      changed_.notify_all();
    };
    h.sign_in_listeners = &listeners_;
    return h;
  }
  // Waits until `count` events came or the time is up; answers them all.
  std::vector<std::pair<std::string, nlohmann::json>> wait_for(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;

 public:
  // Last, so the listener threads are joined before what they report into
  // goes away.
  SignInListeners listeners_;
};

// How many sockets this process holds.
std::size_t open_sockets() {
  std::size_t n = 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    if (std::filesystem::read_symlink(entry.path(), ignored).string().starts_with("socket:")) ++n;
  return n;
}

int connect_to(int port, int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  const timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

std::string read_to_end(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

// One browser request: sends the bytes, ends its side, and answers the
// whole reply.
std::string request(int port, const std::string& bytes) {
  const int fd = connect_to(port);
  if (fd < 0) return "<refused>";
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  std::string reply = read_to_end(fd);
  ::close(fd);
  return reply;
}

int listen_port(const CommandAnswer& answer) {
  EXPECT_TRUE(answer.ok) << answer.value;
  EXPECT_TRUE(answer.value.is_number_unsigned());
  return answer.value.get<int>();
}

bool port_refuses(int port) {
  for (int i = 0; i < 20; ++i) {
    const int fd = connect_to(port);
    if (fd < 0) return true;
    ::close(fd);
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(OauthReply, CarriesThePageWithItsExactLength) {
  const std::string reply = oauth_reply();
  const auto split = reply.find("\r\n\r\n");
  ASSERT_NE(split, std::string::npos);
  const std::string page = reply.substr(split + 4);
  EXPECT_EQ(reply.substr(0, split + 4),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " +
                std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(
      page,
      "<html><body style=\"font-family:sans-serif;text-align:center;margin-top:20vh\"><h2>Return to Vellora: "
      "Quillet</h2><p>You can close this tab. The app will tell you if Google Drive is connected.</p></body></html>");
}

TEST(RequestTarget, TakesTheSecondWordOfTheFirstLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"GET /?state=s&code=4/0Ab HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "/?state=s&code=4/0Ab"},
      {"GET /favicon.ico HTTP/1.1\r\n", "/favicon.ico"},
      {"GET", ""},
      {"", ""},
      {"\r\nGET /x HTTP/1.1", ""},
      {"  GET \t /spaced   HTTP/1.1", "/spaced"},
      {"GET\xE3\x80\x80/ideographic-space HTTP/1.1", "/ideographic-space"},
      {"GET /bad\xFF HTTP/1.1", "/bad\xEF\xBF\xBD"},
      {"GET /no-line-end", "/no-line-end"},
      {"GET /x\r\r\n", "/x"},
  };
  for (const auto& [bytes, target] : cases) EXPECT_EQ(request_target(bytes), target) << bytes;
}

TEST(OauthListen, AnswersEveryRequestAndHandsOverTheFirstResultOnce) {
  EventLog log;
  const int port = listen_port(oauth_listen(log.host()));
  ASSERT_GT(port, 0);

  // The browser asks for the tab's icon first: the page, no event.
  EXPECT_EQ(request(port, "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n"), oauth_reply());
  EXPECT_EQ(request(port, ""), oauth_reply());
  EXPECT_EQ(request(port, "GET\r\n\r\n"), oauth_reply());
  EXPECT_TRUE(log.wait_for(1, 200ms).empty());

  const std::string target = "/?state=Zx9%2B&code=4%2F0AbCd&scope=openid";
  EXPECT_EQ(request(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), oauth_reply());
  const auto events = log.wait_for(1, 2s);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "oauth-code");
  EXPECT_EQ(events[0].second, nlohmann::json(target));
  EXPECT_TRUE(port_refuses(port));
  EXPECT_EQ(log.wait_for(2, 300ms).size(), 1u);
}

TEST(OauthListen, HandsOverErrorsAndCodeAnywhereInTheTarget) {
  for (const std::string target : {"/?error=access_denied&state=s", "/code=x/path"}) {
    EventLog log;
    const int port = listen_port(oauth_listen(log.host()));
    request(port, "GET " + target + " HTTP/1.1\r\n\r\n");
    const auto events = log.wait_for(1, 2s);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second, nlohmann::json(target));
  }
}

TEST(OauthListen, AnIdleConnectionDoesNotHoldUpTheRedirect) {
  EventLog log;
  const int port = listen_port(oauth_listen(log.host()));
  const int idle = connect_to(port);  // a browser's pre-connection that never speaks
  ASSERT_GE(idle, 0);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(request(port, "GET /?code=fast HTTP/1.1\r\n\r\n"), oauth_reply());
  const auto events = log.wait_for(1, 2s);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, "/?code=fast");
  // Served within the idle one's read limit: that one is closed with the listener, never answered.
  char byte;
  EXPECT_EQ(::recv(idle, &byte, 1, 0), 0);
  ::close(idle);
}

// Out of descriptors, the waiting connection stays queued and the
// listener stays readable; the thread must wait between accepts, not spin.
TEST(OauthListen, WaitsBetweenAcceptsThatFailForWantOfDescriptors) {
  EventLog log;
  const int port = listen_port(oauth_listen(log.host()));
  // The listener's thread is up once it has answered the icon request (no
  // event): the sanitizers' own checks at a thread's start need descriptors
  // of their own. Its end of that connection is closed once this process
  // holds as many sockets as before. Only sockets are counted, since a
  // descriptor the sanitizers held a moment may close at any time; any hole
  // it leaves below the limit is filled before the browser connects.
  const auto held = open_sockets();
  ASSERT_EQ(request(port, "GET /favicon.ico HTTP/1.1\r\n\r\n"), oauth_reply());
  const auto settle = std::chrono::steady_clock::now() + 20s;
  while (open_sockets() != held && std::chrono::steady_clock::now() < settle) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(open_sockets(), held);
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(socket, 0);
  g_accept_failures = 0;
  g_first_accept_failure = 0;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest_free = ::dup(0);
  ::close(lowest_free);
  // Every descriptor below the limit is taken: the accept has none left.
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::dup(0)) >= 0;) fillers.push_back(fd);
  const int client = connect_to(port, socket);
  if (client < 0) ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_GE(client, 0);
  const auto limit = std::chrono::steady_clock::now() + 20s;
  while (g_accept_failures < 4 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
  const int failures = g_accept_failures;
  const auto since_first = std::chrono::steady_clock::now().time_since_epoch() -
                           std::chrono::steady_clock::duration(g_first_accept_failure.load());
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const int fd : fillers) ::close(fd);
  ASSERT_GE(failures, 4);
  // One attempt per pause at most, however slow the machine: a busy one
  // only makes fewer.
  EXPECT_LE(failures, since_first / std::chrono::milliseconds(ACCEPT_POLL_MS) + 1);

  // With descriptors to spare again the queued browser is served.
  const std::string hello = "GET /?code=late HTTP/1.1\r\n\r\n";
  ::send(client, hello.data(), hello.size(), MSG_NOSIGNAL);
  EXPECT_EQ(read_to_end(client), oauth_reply());
  ::close(client);
  const auto events = log.wait_for(1, 5s);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, "/?code=late");
}

TEST(OauthListen, AnswersASilentConnectionAfterItsReadLimit) {
  EventLog log;
  const int port = listen_port(oauth_listen(log.host(), 5s, 200ms));
  const int idle = connect_to(port);
  ASSERT_GE(idle, 0);
  EXPECT_EQ(read_to_end(idle), oauth_reply());  // answered as an empty request
  ::close(idle);
  EXPECT_TRUE(log.wait_for(1, 100ms).empty());
  request(port, "GET /?code=later HTTP/1.1\r\n\r\n");
  EXPECT_EQ(log.wait_for(1, 2s).size(), 1u);
}

TEST(OauthListen, JudgesAnOversizedRequestByItsFirst4096Bytes) {
  EventLog log;
  const int port = listen_port(oauth_listen(log.host()));
  const std::string long_target = "/" + std::string(5000, 'a') + "?code=too-late";
  EXPECT_EQ(request(port, "GET " + long_target + " HTTP/1.1\r\n\r\n"), oauth_reply());
  EXPECT_TRUE(log.wait_for(1, 300ms).empty());
  request(port, "GET /?code=ok HTTP/1.1\r\n\r\n");
  const auto events = log.wait_for(1, 2s);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, "/?code=ok");
}

TEST(OauthListen, SendsTimeoutOnceAndClosesThePort) {
  EventLog log;
  const int port = listen_port(oauth_listen(log.host(), 300ms));
  const auto events = log.wait_for(1, 2s);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (std::pair<std::string, nlohmann::json>{"oauth-code", "timeout"}));
  EXPECT_TRUE(port_refuses(port));
  EXPECT_EQ(log.wait_for(2, 300ms).size(), 1u);
}

TEST(OauthListen, ServesARealHttpClient) {
  EventLog log;
  const int port = listen_port(oauth_listen(log.host()));
  const std::string command = "curl -s --max-time 5 'http://127.0.0.1:" + std::to_string(port) + "/?state=s&code=c1'";
  FILE* curl = ::popen(command.c_str(), "r");
  ASSERT_NE(curl, nullptr);
  std::string body;
  char buffer[512];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, curl)) body.append(buffer, n);
  EXPECT_EQ(::pclose(curl), 0);
  EXPECT_EQ(body, oauth_reply().substr(oauth_reply().find("\r\n\r\n") + 4));
  const auto events = log.wait_for(1, 2s);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, "/?state=s&code=c1");
}

TEST(OauthListen, NeedsAWayToReachThePage) { EXPECT_EQ(oauth_listen(CommandHost{}).value, kNoEventsText); }

TEST(OauthListen, TwoSignInsGetTwoPortsAndTheirOwnEvents) {
  EventLog first, second;
  const int a = listen_port(oauth_listen(first.host()));
  const int b = listen_port(oauth_listen(second.host()));
  EXPECT_NE(a, b);
  request(b, "GET /?code=b HTTP/1.1\r\n\r\n");
  request(a, "GET /?code=a HTTP/1.1\r\n\r\n");
  EXPECT_EQ(first.wait_for(1, 2s).at(0).second, "/?code=a");
  EXPECT_EQ(second.wait_for(1, 2s).at(0).second, "/?code=b");
}

TEST(SignInListeners, StopEndsAWaitingListenerWithAConnectionOpenAndSendsNothing) {
  EventLog log;
  const int port = listen_port(oauth_listen(log.host()));
  // A browser's pre-connection that has said nothing yet.
  const int idle = connect_to(port);
  ASSERT_GE(idle, 0);
  std::this_thread::sleep_for(300ms);  // taken from the backlog and waiting
  log.listeners_.stop();
  char byte;
  EXPECT_EQ(::recv(idle, &byte, 1, 0), 0);  // closed unanswered, not served after its read limit
  ::close(idle);
  EXPECT_TRUE(port_refuses(port));
  EXPECT_TRUE(log.wait_for(1, 200ms).empty());
  // A sign-in after the end starts no thread.
  EXPECT_FALSE(oauth_listen(log.host()).ok);
}

TEST(SignInListeners, DestroyingTheOwnerJoinsEveryListener) {
  auto log = std::make_unique<EventLog>();
  const int a = listen_port(oauth_listen(log->host()));
  const int b = listen_port(oauth_listen(log->host()));
  log.reset();  // under the sanitizers a thread left running would be caught reporting into freed memory
  EXPECT_TRUE(port_refuses(a));
  EXPECT_TRUE(port_refuses(b));
}

}  // namespace
}  // namespace quillet
