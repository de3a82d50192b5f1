// A value behind its own mutex. The value is reached only through lock(),
// whose handle holds the mutex for as long as it lives.
//
//   auto id = state.overlay_script_id.lock();
//   *id = "c0ffee";
//
// Thread safety: lock() from any thread; the handle belongs to one thread.
#pragma once

#include <mutex>
#include <utility>

namespace vellora {

template <typename T>
class Guarded {
 public:
  class Locked {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class Guarded;
    Locked(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}

    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Locked lock() { return Locked(mutex_, value_); }

 private:
  std::mutex mutex_;
  T value_{};
};

}  // namespace vellora
