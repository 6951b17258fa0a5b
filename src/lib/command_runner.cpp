#include "lib/command_runner.h"

#include <gio/gio.h>

#include <condition_variable>
#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "lib/glib_ptr.h"

namespace quillet {

struct CommandPlace::Owner {
  // A call in its key's queue, from its arrival; the front one runs once
  // its body is given and no earlier call may still turn out to share the
  // key.
  struct Slot {
    std::uint64_t id;
    bool ready = false;
    bool running = false;
    AsyncBody body;
    Finish done;

    explicit Slot(std::uint64_t place) : id(place) {}
  };

  GMainContext* context = g_main_context_ref_thread_default();
  // Touched on the main context only.
  bool closed = false;
  std::uint64_t next_id = 1;
  std::map<std::string, std::deque<Slot>> queues;
  std::set<std::uint64_t> unresolved;  // places whose key comes with the body
  // Shared with the workers.
  std::mutex mutex;
  std::condition_variable idle;
  int on_workers = 0;

  ~Owner() { g_main_context_unref(context); }

  std::uint64_t take(const std::optional<std::string>& key) {
    const std::uint64_t id = next_id++;
    if (!key) unresolved.insert(id);
    else if (!key->empty()) queues[*key].emplace_back(id);
    return id;
  }

  // The slot of place `id` under `key`, made in arrival order when the
  // place did not know its key yet.
  Slot& slot_for(const std::string& key, std::uint64_t id) {
    auto& queue = queues[key];
    auto it = std::find_if(queue.begin(), queue.end(), [id](const Slot& s) { return s.id >= id; });
    if (it != queue.end() && it->id == id) return *it;
    return *queue.emplace(it, id);
  }

  // Takes place `id` out of every queue but `kept`'s.
  void forget(std::uint64_t id, const std::string* kept = nullptr) {
    for (auto& [key, queue] : queues) {
      if (kept && key == *kept) continue;
      auto it = std::find_if(queue.begin(), queue.end(), [id](const Slot& s) { return s.id == id; });
      if (it == queue.end() || it->running) continue;
      const bool was_front = it == queue.begin();
      queue.erase(it);
      if (was_front) pump(key);
      return;
    }
  }

  // Gives place `id` up, wherever it waits.
  void drop(std::uint64_t id) {
    if (unresolved.erase(id)) return pump_all();
    forget(id);
  }

  void submit(std::uint64_t id, const std::string& key, AsyncBody body, Finish done) {
    const bool held_others = unresolved.erase(id) > 0;
    // A key known on arrival is the one the body confirms; should it not
    // be, the place it held is not left behind to block that queue.
    if (!held_others) forget(id, &key);
    if (key.empty()) {
      start(key, std::move(body), std::move(done));
    } else {
      Slot& slot = slot_for(key, id);
      slot.ready = true;
      slot.body = std::move(body);
      slot.done = std::move(done);
    }
    if (held_others) pump_all();
    else if (!key.empty()) pump(key);
  }

  void pump(const std::string& key) {
    if (closed) return;
    auto it = queues.find(key);
    if (it == queues.end()) return;
    if (it->second.empty()) {
      queues.erase(it);
      return;
    }
    Slot& front = it->second.front();
    if (front.running || !front.ready) return;
    if (!unresolved.empty() && *unresolved.begin() < front.id) return;
    front.running = true;
    // May answer at once and pump this key again: nothing of the queue is
    // touched after it.
    start(key, std::move(front.body), std::move(front.done));
  }

  void pump_all() {
    std::vector<std::string> keys;
    for (const auto& entry : queues) keys.push_back(entry.first);
    for (const auto& key : keys) pump(key);
  }

  void start(const std::string& key, AsyncBody body, Finish done) {
    auto self = self_.lock();
    auto finished = std::make_shared<bool>(false);
    Finish finish = [self, key, done = std::move(done), finished](CommandAnswer answer) {
      if (std::exchange(*finished, true)) return;  // one answer per body
      if (self->closed) return;
      done(std::move(answer));  // a read answer may be hundreds of MiB: never copied here
      self->ended(key);
    };
    try {
      body(finish);
    } catch (const std::exception&) {
      finish(CommandAnswer::failure("internal error"));
    }
  }

  void ended(const std::string& key) {
    if (key.empty() || closed) return;
    auto it = queues.find(key);
    if (it == queues.end() || it->second.empty() || !it->second.front().running) return;
    it->second.pop_front();
    pump(key);
  }

  std::weak_ptr<Owner> self_;  // set by the runner that owns this
};

CommandPlace::CommandPlace(CommandPlace&& other) noexcept
    : owner_(std::move(other.owner_)), id_(std::exchange(other.id_, 0)) {}

CommandPlace& CommandPlace::operator=(CommandPlace&& other) noexcept {
  if (this != &other) {
    CommandPlace dropped(std::move(*this));
    owner_ = std::move(other.owner_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

CommandPlace::~CommandPlace() {
  if (!id_) return;
  if (auto owner = owner_.lock(); owner && !owner->closed) owner->drop(id_);
}

CommandRunner::CommandRunner() : state_(std::make_shared<State>()) { state_->self_ = state_; }

CommandRunner::~CommandRunner() { close(); }

CommandPlace CommandRunner::take_place(std::optional<std::string> order_key) {
  CommandPlace place;
  if (state_->closed) return place;
  place.owner_ = state_;
  place.id_ = state_->take(order_key);
  return place;
}

void CommandRunner::run_async(std::string order_key, AsyncBody body, Finish done, CommandPlace place) {
  if (state_->closed) return;
  if (!place.id_ || place.owner_.lock() != state_) place = take_place(order_key);
  const std::uint64_t id = std::exchange(place.id_, 0);
  state_->submit(id, order_key, std::move(body), std::move(done));
}

void CommandRunner::run_blocking(std::string order_key, BlockingBody body, Finish done, CommandPlace place) {
  std::weak_ptr<State> weak = state_;
  // Moved, never copied, on its way to the worker: a body may hold a
  // request of hundreds of MiB.
  AsyncBody on_worker = [weak, body = std::move(body)](Finish finish) mutable {
    auto self = weak.lock();
    if (!self) return;
    struct Job {
      BlockingBody body;
      Finish finish;
      std::shared_ptr<State> state;
      CommandAnswer answer;
    };
    {
      std::lock_guard lock(self->mutex);
      ++self->on_workers;
    }
    // The task's callback goes to the context that is the thread default
    // here, which is the runner's.
    g_main_context_push_thread_default(self->context);
    GObjectPtr<GTask> task(g_task_new(
                               nullptr, nullptr,
                               [](GObject*, GAsyncResult* result, gpointer) {
                                 auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
                                 job->finish(std::move(job->answer));
                               },
                               nullptr),
                           adopt);
    g_main_context_pop_thread_default(self->context);
    g_task_set_task_data(task.get(), new Job{std::move(body), std::move(finish), self, {}},
                         [](gpointer data) { delete static_cast<Job*>(data); });
    g_task_run_in_thread(task.get(), [](GTask* t, gpointer, gpointer data, GCancellable*) {
      auto* job = static_cast<Job*>(data);
      try {
        job->answer = job->body();
      } catch (const std::exception&) {
        job->answer = CommandAnswer::failure("internal error");
      }
      {
        std::lock_guard lock(job->state->mutex);
        --job->state->on_workers;
      }
      job->state->idle.notify_all();
      g_task_return_boolean(t, TRUE);
    });
  };
  run_async(std::move(order_key), std::move(on_worker), std::move(done), std::move(place));
}

void CommandRunner::close() {
  state_->closed = true;
  state_->queues.clear();
  state_->unresolved.clear();
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [this] { return state_->on_workers == 0; });
}

CommandAnswer run_to_end(const AsyncBody& body) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  std::optional<CommandAnswer> answer;
  try {
    body([&answer](CommandAnswer a) {
      if (!answer) answer = std::move(a);
    });
  } catch (const std::exception&) {
    if (!answer) answer = CommandAnswer::failure("internal error");
  }
  while (!answer) g_main_context_iteration(context, TRUE);
  // What the library left queued after its answer (a proxy's last
  // callbacks) still runs before the context goes.
  while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return std::move(*answer);
}

}  // namespace quillet
