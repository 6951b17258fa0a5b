#include "lib/command_runner.h"

#include <gio/gio.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "lib/glib_ptr.h"

namespace quillet {

struct CommandRunner::State {
  struct Waiting {
    AsyncBody body;
    Finish done;
  };

  GMainContext* context = g_main_context_ref_thread_default();
  // Touched on the main context only.
  bool closed = false;
  std::map<std::string, std::deque<Waiting>> queues;  // a key is present while a body of it runs
  // Shared with the workers.
  std::mutex mutex;
  std::condition_variable idle;
  int on_workers = 0;

  ~State() { g_main_context_unref(context); }

  void start(const std::shared_ptr<State>& self, const std::string& key, Waiting job) {
    auto finished = std::make_shared<bool>(false);
    Finish finish = [self, key, done = std::move(job.done), finished](CommandAnswer answer) {
      if (std::exchange(*finished, true)) return;  // one answer per body
      if (self->closed) return;
      done(std::move(answer));  // a read answer may be hundreds of MiB: never copied here
      self->next(self, key);
    };
    try {
      job.body(finish);
    } catch (const std::exception&) {
      finish(CommandAnswer::failure("internal error"));
    }
  }

  void next(const std::shared_ptr<State>& self, const std::string& key) {
    if (key.empty() || closed) return;
    auto it = queues.find(key);
    if (it == queues.end()) return;
    if (it->second.empty()) {
      queues.erase(it);
      return;
    }
    Waiting job = std::move(it->second.front());
    it->second.pop_front();
    start(self, key, std::move(job));
  }
};

CommandRunner::CommandRunner() : state_(std::make_shared<State>()) {}

CommandRunner::~CommandRunner() { close(); }

void CommandRunner::run_async(std::string order_key, AsyncBody body, Finish done) {
  if (state_->closed) return;
  State::Waiting job{std::move(body), std::move(done)};
  if (!order_key.empty()) {
    auto [it, fresh] = state_->queues.try_emplace(order_key);
    if (!fresh) {
      it->second.push_back(std::move(job));
      return;
    }
  }
  state_->start(state_, order_key, std::move(job));
}

void CommandRunner::run_blocking(std::string order_key, BlockingBody body, Finish done) {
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
  run_async(std::move(order_key), std::move(on_worker), std::move(done));
}

void CommandRunner::close() {
  state_->closed = true;
  state_->queues.clear();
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
