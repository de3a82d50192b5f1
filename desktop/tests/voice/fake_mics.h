// Microphones for listening threads in tests: every open makes a fresh fake
// capture layer (fake_capture.h of the microphone tests), and the test waits
// until the thread has opened it before it plays audio through it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_capture.h"
#include "mic/mic_capture.h"

namespace vellora::testing {

class FakeMics {
 public:
  explicit FakeMics(FakeDeviceScript script = {audio_at_16k()}) : script_(std::move(script)) {}

  static FakeDeviceScript audio_at_16k() {
    FakeDeviceScript script;
    script.config = audio::InputConfig{16000, 1, audio::SampleFormat::F32};
    return script;
  }

  // For VoiceHost::open_microphone; the FakeMics must outlive the threads.
  std::function<Result<MicCapture, std::string>()> opener() {
    return [this] {
      auto host = std::make_shared<FakeHost>(script_);
      bool others_closed = true;
      {
        std::lock_guard lock(mutex_);
        for (const auto& earlier : hosts_) others_closed &= !earlier->stream->alive;
      }
      Result<MicCapture, std::string> mic = open_microphone(*host);
      {
        std::lock_guard lock(mutex_);
        hosts_.push_back(host);
        earlier_closed_at_open_.push_back(others_closed);
      }
      opened_.notify_all();
      return mic;
    };
  }

  // Waits until `count` opens were attempted.
  bool wait_for_opens(std::size_t count) {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, std::chrono::seconds(10), [&] { return hosts_.size() >= count; });
  }
  std::size_t opens() {
    std::lock_guard lock(mutex_);
    return hosts_.size();
  }
  // The layer of the `index`-th open (0 first).
  std::shared_ptr<FakeHost> host(std::size_t index) {
    std::lock_guard lock(mutex_);
    return hosts_.at(index);
  }
  // Whether every earlier microphone was closed when the `index`-th opened.
  bool earlier_closed_at_open(std::size_t index) {
    std::lock_guard lock(mutex_);
    return earlier_closed_at_open_.at(index);
  }

 private:
  FakeDeviceScript script_;
  std::mutex mutex_;
  std::condition_variable opened_;
  std::vector<std::shared_ptr<FakeHost>> hosts_;
  std::vector<bool> earlier_closed_at_open_;
};

}  // namespace vellora::testing
