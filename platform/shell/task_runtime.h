// The asynchronous run time: a small pool of task threads, and a separate
// pool for blocking work (loading models, reading large files) so that tasks
// waiting on it never starve the others.
//
//   app.runtime().spawn([=] { ... });
//   auto done = app.runtime().spawn_blocking([=] { return load(); });
//   auto value = done.get();   // inside a task
//
// Thread safety: every function may be called from any thread. Task bodies
// never let an exception escape: one thrown is caught and dropped (a
// blocking task's exception reaches its future instead).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace vellora::shell {

class ThreadPool {
 public:
  // `max_threads` threads at most, started on demand; an idle thread ends
  // after a while.
  explicit ThreadPool(size_t max_threads);
  ~ThreadPool();  // waits for queued and running jobs
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void()> job);

 private:
  void worker();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<std::function<void()>> jobs_;
  size_t max_threads_;
  size_t threads_ = 0;
  size_t idle_ = 0;
  bool stopping_ = false;
};

class TaskRuntime {
 public:
  TaskRuntime();
  ~TaskRuntime();

  // Runs `task` on a task thread; nothing waits for it.
  void spawn(std::function<void()> task);

  // Runs `work` on the blocking pool; its result (or exception) reaches the
  // future.
  template <typename F>
  auto spawn_blocking(F work) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto packaged = std::make_shared<std::packaged_task<R()>>(std::move(work));
    auto future = packaged->get_future();
    blocking_.post([packaged] { (*packaged)(); });
    return future;
  }

 private:
  ThreadPool tasks_;
  ThreadPool blocking_;
};

}  // namespace vellora::shell
