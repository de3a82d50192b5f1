// The mono samples captured since the last take, at the device's rate; shared
// between the stream's data callback, which appends, and the MicCapture, which
// takes everything. It has no size limit.
//
// Thread safety: any thread; each call holds the mutex for one short step.
#pragma once

#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "mic/mono_samples.h"

namespace vellora {

class SampleBuffer {
 public:
  // Appends the mono value of every frame of an interleaved block, in order.
  template <typename Sample>
  void append_samples(std::span<const Sample> block, std::size_t channels) {
    std::lock_guard lock(mutex_);
    append_mono(block, channels, samples_);
  }

  // Everything captured so far, leaving the buffer empty. Only the exchange
  // happens under the lock.
  std::vector<float> take_all() {
    std::vector<float> taken;
    std::lock_guard lock(mutex_);
    taken.swap(samples_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::vector<float> samples_;  // device rate, mono
};

}  // namespace vellora
