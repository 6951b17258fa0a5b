/*
 * Runs a function on a separate thread with a chosen stack size and waits for it, turning a thrown
 * exception into an error text for the caller.
 */
#include "lib/startup.h"

#include <pthread.h>

#include <cstring>
#include <exception>

namespace quillet {
namespace {

struct Job {
  const std::function<void()>* work;
  bool done = false;
  std::string error;
};

// An exception leaving a thread's start function would end the process, so the handlers store a
// text instead.
void* run_job(void* arg) noexcept {
  auto* job = static_cast<Job*>(arg);
  pthread_setname_np(pthread_self(), "create-config");
  try {
    (*job->work)();
    job->done = true;
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

}  // namespace

bool run_on_startup_thread(const std::function<void()>& work, std::string& error) {
  // The thread works on this local through a pointer, so the join must come before the return.
  Job job{&work, false, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStartupStackBytes);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    error = std::string("could not start the configuration thread: ") + std::strerror(rc);
    return false;
  }
  pthread_join(thread, nullptr);
  if (!job.done) error = job.error.empty() ? "the configuration thread ended without a result" : job.error;
  return job.done;
}

}  // namespace quillet
