#include "platform/shell/task_runtime.h"

#include <algorithm>
#include <chrono>

#include "platform/shell/guard.h"

namespace vellora::shell {

namespace {
constexpr auto kIdleTimeout = std::chrono::seconds(10);
}

ThreadPool::ThreadPool(size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

ThreadPool::~ThreadPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  finished_.wait(lock, [&] { return threads_ == 0; });
}

void ThreadPool::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  // A woken thread counts as idle until it takes its job: only as many jobs
  // as there are idle threads can wait for them.
  if (idle_ >= jobs_.size()) {
    wake_.notify_one();
    return;
  }
  if (threads_ < max_threads_) {
    ++threads_;
    std::thread([this] { worker(); }).detach();
  } else if (idle_ > 0) {
    wake_.notify_one();
  }
}

void ThreadPool::worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (jobs_.empty()) {
      if (stopping_) break;
      ++idle_;
      bool woken = wake_.wait_for(lock, kIdleTimeout, [&] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (!woken) break;
      continue;
    }
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    // A task's failure is its own; the pool goes on.
    run_guarded("a task", job);
    job = nullptr;
    lock.lock();
  }
  --threads_;
  if (threads_ == 0) finished_.notify_all();
}

TaskRuntime::TaskRuntime()
    : tasks_(std::max<size_t>(2, std::thread::hardware_concurrency())), blocking_(64) {}

TaskRuntime::~TaskRuntime() = default;

void TaskRuntime::spawn(std::function<void()> task) {
  tasks_.post(std::move(task));
}

}  // namespace vellora::shell
