/*
 * Runs command bodies off the main thread and checks how their answers come back. The
 * CommandRunner tests hand over a key, a body and an answer callback, then let spin_until wait on
 * the main thread, where the callbacks run; that is why the callbacks change plain vectors,
 * counters and optionals without a lock. Bodies run on workers, so what they share with each other
 * goes through atomics, a mutex or Signal. The StartCommand tests send whole requests through
 * start_command to the same kind of runner and check write order, answer encoding and unknown
 * names.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "lib/command_runner.h"
#include "lib/command_table.h"
#include "test_support.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using test_support::read_text;
using test_support::spin_until;
using test_support::TempFolder;

TEST(CommandRunner, AnswersOnTheMainThreadWhileTheBodyRunsOnAWorker) {
  CommandRunner runner;
  const auto main_thread = std::this_thread::get_id();
  // body_thread needs no lock: the worker writes it before the body returns, and the test reads it
  // after the answer has arrived.
  std::thread::id body_thread, answer_thread;
  std::optional<CommandAnswer> answer;
  runner.run_blocking(
      "",
      [&] {
        body_thread = std::this_thread::get_id();
        return CommandAnswer::success(42);
      },
      [&](CommandAnswer a) {
        answer_thread = std::this_thread::get_id();
        answer = std::move(a);
      });
  EXPECT_FALSE(answer);  // never answered from inside run_blocking
  // ASSERT rather than EXPECT, because the next line dereferences the optional.
  ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->value, 42);
  EXPECT_NE(body_thread, main_thread);
  EXPECT_EQ(answer_thread, main_thread);
}

// Flags another thread can wait for.
class Signal {
 public:
  // The flag is set under the mutex so that a waiter cannot see it false and then miss the
  // notification. It stays set, so a wait that starts after raise returns at once.
  void raise() {
    std::lock_guard lock(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  // Answers the flag's state at the end, so false means the limit ran out. A meeting that does not
  // happen thus fails its test after five seconds instead of hanging it.
  bool wait(std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

TEST(CommandRunner, BodiesOfOneKeyRunInTurnAndOthersSideBySide) {
  CommandRunner runner;
  std::atomic<int> running_a{0}, most_a{0};
  Signal a_started, b_started;
  std::atomic<bool> a_saw_b{false}, b_saw_a{false};
  std::vector<int> answers;
  auto body_a = [&](int n) {
    return [&, n] {
      // Counts this body in. If a second body of "a" entered meanwhile, its count would be 2 and
      // most_a would show it.
      const int now = ++running_a;
      most_a = std::max(most_a.load(), now);
      if (n == 0) {
        // Meets the body of the other key while both run.
        a_started.raise();
        // Each side raises its own signal before it waits for the other's; the other way round
        // both would wait until the limit.
        a_saw_b = b_started.wait();
      }
      // Stays inside for a while, so that an overlapping body would have time to be counted.
      std::this_thread::sleep_for(20ms);
      --running_a;
      return CommandAnswer::success(n);
    };
  };
  for (int n = 0; n < 4; ++n) {
    runner.run_blocking("a", body_a(n), [&](CommandAnswer a) { answers.push_back(a.value.get<int>()); });
  }
  runner.run_blocking(
      "b",
      [&] {
        b_started.raise();
        b_saw_a = a_started.wait();
        return CommandAnswer::success(-1);
      },
      [&](CommandAnswer a) { answers.push_back(a.value.get<int>()); });
  // Four answers from "a" and one from "b". The limit is longer than the five seconds of a Signal
  // wait, so a missed meeting shows up in the flags below.
  ASSERT_TRUE(spin_until([&] { return answers.size() == 5; }, 20s));
  EXPECT_EQ(most_a, 1);
  EXPECT_TRUE(a_saw_b);
  EXPECT_TRUE(b_saw_a);
  // The answer of "b" may fall anywhere among the others: {0, -1, 1, 2, 3} and {0, 1, 2, 3, -1}
  // both become {0, 1, 2, 3}.
  answers.erase(std::remove(answers.begin(), answers.end(), -1), answers.end());
  EXPECT_EQ(answers, (std::vector<int>{0, 1, 2, 3}));
}

TEST(CommandRunner, AStrayExceptionStillAnswersOnceAndFreesTheKey) {
  CommandRunner runner;
  std::vector<CommandAnswer> answers;
  runner.run_blocking(
      "k", []() -> CommandAnswer { throw std::runtime_error("boom"); }, [&](CommandAnswer a) { answers.push_back(a); });
  runner.run_async(
      "k",
      [](Finish f) {
        f(CommandAnswer::success("next"));
        // The second call of the same Finish must have no effect, or a third answer would arrive.
        f(CommandAnswer::success("again"));
      },
      [&](CommandAnswer a) { answers.push_back(a); });
  ASSERT_TRUE(spin_until([&] { return answers.size() == 2; }));
  EXPECT_FALSE(answers[0].ok);
  // The exception's own text, "boom", does not reach the answer.
  EXPECT_EQ(answers[0].value, "internal error");
  EXPECT_EQ(answers[1].value, "next");
  // The condition cannot come true, so this just keeps spinning for 50 ms, time for a surplus
  // answer to show up.
  spin_until([] { return false; }, 50ms);
  EXPECT_EQ(answers.size(), 2u);
}

TEST(CommandRunner, CloseWaitsForTheRunningBodyAndAnswersNothingMore) {
  std::atomic<bool> finished{false};
  int answers = 0;
  {
    CommandRunner runner;
    runner.run_blocking(
        "w",
        [&] {
          // close is called after about 20 ms, well within this sleep, so finished can be true
          // right after it only if close waited for the body.
          std::this_thread::sleep_for(200ms);
          finished = true;
          return CommandAnswer::success(nullptr);
        },
        [&](CommandAnswer) { ++answers; });
    // Shares the key "w", so it is still queued behind the sleeping body when close comes; it must
    // not answer either.
    runner.run_blocking(
        "w", [&] { return CommandAnswer::success(nullptr); }, [&](CommandAnswer) { ++answers; });
    spin_until([] { return false; }, 20ms);
    runner.close();
    EXPECT_TRUE(finished);
  }
  spin_until([] { return false; }, 50ms);
  EXPECT_EQ(answers, 0);
}

// A call's place is taken when it arrives, before its body is read: the
// later call waits for it, whether its key was known on arrival or came
// with its body.
TEST(CommandRunner, RunsCallsOfOneKeyInTheOrderTheyArrivedNotTheOrderTheyWereReady) {
  // First with the key known on arrival, then with a place that learns its key when run_blocking
  // is called.
  for (const auto& known : {std::optional<std::string>("k"), std::optional<std::string>()}) {
    CommandRunner runner;
    std::mutex mutex;
    std::vector<std::string> ran;
    int answers = 0;
    auto body = [&](std::string tag) {
      return [&, tag] {
        std::lock_guard lock(mutex);
        ran.push_back(tag);
        return CommandAnswer::success(nullptr);
      };
    };
    CommandPlace first = runner.take_place(known);  // its body is still on its way
    runner.run_blocking("k", body("second"), [&](CommandAnswer) { ++answers; });
    runner.run_blocking("", body("free"), [&](CommandAnswer) { ++answers; });  // keeps no order: not held
    // This one answer has to be that of "free", as "second" is held back by the place. Waiting for
    // it here also fixes "free" as the first entry of ran.
    ASSERT_TRUE(spin_until([&] { return answers == 1; }));
    runner.run_blocking(
        "k", body("first"), [&](CommandAnswer) { ++answers; }, std::move(first));
    ASSERT_TRUE(spin_until([&] { return answers == 3; }));
    // Three answers mean that the three bodies are done, so ran can be read without the mutex.
    EXPECT_EQ(ran, (std::vector<std::string>{"free", "first", "second"})) << known.value_or("(key with the body)");
  }
}

TEST(CommandRunner, AGivenUpPlaceLetsTheCallsBehindItRun) {
  for (const auto& known : {std::optional<std::string>("k"), std::optional<std::string>()}) {
    CommandRunner runner;
    std::optional<CommandAnswer> answer;
    CommandPlace broken = runner.take_place(known);
    runner.run_blocking(
        "k", [] { return CommandAnswer::success("behind"); }, [&](CommandAnswer a) { answer = std::move(a); });
    broken = CommandPlace();  // its body failed to read
    ASSERT_TRUE(spin_until([&] { return answer.has_value(); })) << known.value_or("(key with the body)");
    EXPECT_EQ(answer->value, "behind");
  }
}

// Two writes of one file through the command table: the later one lands
// last, whatever the sizes, so the file holds what the page wrote last.
TEST(StartCommand, KeepsTwoWritesToOneFileInTheirOrder) {
  TempFolder folder;
  const std::string path = folder / "Diary 1.diary";
  CommandRunner runner;
  std::vector<std::string> order;
  // 20 MiB takes far longer to write than five bytes: without a shared queue "small" would
  // probably finish first and be overwritten.
  const std::string big(20 * 1024 * 1024, 'a');
  auto write = [&](const std::string& text, std::string tag, std::string header_path) {
    CommandRequest r{"write_file_at", RawBody(text.begin(), text.end()), {{"x-path", header_path}}};
    // The tag is captured by value because the callback runs after this lambda has returned.
    ASSERT_TRUE(start_command(std::move(r), CommandHost{}, runner, [&, tag](CommandAnswer a) {
      EXPECT_TRUE(a.ok) << a.value;
      order.push_back(tag);
    }));
  };
  // The same file named two ways still shares one queue.
  write(big, "big", path);
  // The header is percent-decoded, so "Diary%201.diary" means "Diary 1.diary", and "/./" adds
  // nothing to the path.
  write("small", "small", folder.path() + "/./Diary%201.diary");
  ASSERT_TRUE(spin_until([&] { return order.size() == 2; }, 20s));
  EXPECT_EQ(order, (std::vector<std::string>{"big", "small"}));
  EXPECT_EQ(read_text(path), "small");
}

// A file's text reaches the page as its own bytes, not escaped into JSON;
// every other answer, a refusal of the same command included, stays JSON.
TEST(StartCommand, SendsAReadFilesTextAsItIsAndEverythingElseAsJson) {
  TempFolder folder;
  // Holds a byte-order mark, quotes, backslashes, a newline and a tab, which JSON encoding would
  // alter or escape.
  const std::string text = "\xEF\xBB\xBF{\"t\":\"a \\\"quote\\\" \xE6\x97\xA5\"}\n\t\\";
  test_support::write_text(folder / "Trip.diary", text);
  CommandRunner runner;
  // Calls on different files run side by side: answers come in any order.
  std::map<std::string, CommandAnswer> answers;
  auto start = [&](std::string tag, std::string name, nlohmann::json args) {
    CommandRequest r{std::move(name), std::move(args), {}};
    ASSERT_TRUE(start_command(std::move(r), CommandHost{}, runner,
                              [&, tag](CommandAnswer a) { answers.emplace(tag, std::move(a)); }));
  };
  start("read", "read_diary", {{"dir", folder.path()}, {"name", "Trip.diary"}});
  start("missing", "read_diary", {{"dir", folder.path()}, {"name", "Gone.diary"}});
  start("list", "list_diaries", {{"dir", folder.path()}});
  ASSERT_TRUE(spin_until([&] { return answers.size() == 3; }));

  EXPECT_TRUE(answers["read"].ok);
  EXPECT_EQ(*encoded_answer(answers["read"]), text);
  EXPECT_STREQ(answer_content_type(answers["read"]), "text/plain; charset=utf-8");
  EXPECT_FALSE(answers["missing"].ok);
  EXPECT_EQ(*encoded_answer(answers["missing"]),
            "\"Could not read Gone.diary: No such file or directory (os error 2)\"");
  EXPECT_STREQ(answer_content_type(answers["missing"]), "application/json");
  EXPECT_EQ(nlohmann::json::parse(*encoded_answer(answers["list"]))[0][0], "Trip.diary");
  EXPECT_STREQ(answer_content_type(answers["list"]), "application/json");
}

TEST(StartCommand, LeavesUnknownNamesToTheCaller) {
  CommandRunner runner;
  EXPECT_FALSE(start_command(CommandRequest{"no_such_command", nlohmann::json::object(), {}}, CommandHost{}, runner,
                             [](CommandAnswer) { ADD_FAILURE(); }));
}

}  // namespace
}  // namespace quillet
