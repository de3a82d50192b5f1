#include "voice/voice_control.h"

namespace vellora {

Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    stop_and_join();
    stop_ = std::move(other.stop_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

void Listener::stop_and_join() noexcept {
  if (stop_) stop_->store(true, std::memory_order_relaxed);
  if (!thread_.joinable()) return;
  // The thread itself may drop the last reference to the state that holds
  // its Listener; it cannot wait for itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  thread_.join();
}

}  // namespace vellora
