// A capture layer for tests: one scripted default device whose stream hands
// its callbacks to the test, which then plays blocks through them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_capture.h"

namespace vellora::testing {

// Shared by the test's thread, which plays blocks and looks, and the thread
// that builds and destroys the stream (the listening thread in the voice
// tests): the flags are atomic and the callbacks behind a lock, which a
// block holds while it plays, so that destroying the stream waits for it as
// a real stream's close does.
struct FakeStreamState {
  std::atomic<bool> built = false;
  std::atomic<bool> alive = false;  // built and not destroyed
  std::atomic<bool> playing = false;
  std::mutex callbacks;
  audio::StreamConfig config;     // guarded by `callbacks`
  audio::DataCallback on_data;    // guarded by `callbacks`
  audio::ErrorCallback on_error;  // guarded by `callbacks`
};

struct FakeDeviceScript {
  bool present = true;
  std::optional<audio::InputConfig> config =
      audio::InputConfig{48000, 2, audio::SampleFormat::F32};  // none: the query fails
  std::optional<std::string> name = std::string("Fake Mic");   // none: the query fails
  bool build_fails = false;
  bool play_fails = false;
};

class FakeStream final : public audio::InputStream {
 public:
  FakeStream(std::shared_ptr<FakeStreamState> state, bool play_fails)
      : state_(std::move(state)), play_fails_(play_fails) {}
  ~FakeStream() override {
    std::lock_guard lock(state_->callbacks);
    state_->alive = false;
    state_->playing = false;
    // Like a real stream, the callbacks go with it.
    state_->on_data = audio::FloatCallback();
    state_->on_error = nullptr;
  }
  Result<void, audio::AudioError> play() override {
    if (play_fails_) return audio::AudioError{"device busy"};
    state_->playing = true;
    return {};
  }

 private:
  std::shared_ptr<FakeStreamState> state_;
  bool play_fails_;
};

class FakeDevice final : public audio::InputDevice {
 public:
  FakeDevice(FakeDeviceScript script, std::shared_ptr<FakeStreamState> state)
      : script_(std::move(script)), state_(std::move(state)) {}
  Result<std::string, audio::AudioError> name() const override {
    if (!script_.name) return audio::AudioError{"no name"};
    return *script_.name;
  }
  Result<audio::InputConfig, audio::AudioError> default_input_config() const override {
    if (!script_.config) return audio::AudioError{"no configuration"};
    return *script_.config;
  }
  Result<std::unique_ptr<audio::InputStream>, audio::AudioError> build_input_stream(
      const audio::StreamConfig& config, audio::DataCallback on_data,
      audio::ErrorCallback on_error) override {
    if (script_.build_fails) return audio::AudioError{"cannot build"};
    std::lock_guard lock(state_->callbacks);
    state_->built = true;
    state_->alive = true;
    state_->config = config;
    state_->on_data = std::move(on_data);
    state_->on_error = std::move(on_error);
    return std::unique_ptr<audio::InputStream>(
        std::make_unique<FakeStream>(state_, script_.play_fails));
  }

 private:
  FakeDeviceScript script_;
  std::shared_ptr<FakeStreamState> state_;
};

class FakeHost final : public audio::CaptureHost {
 public:
  explicit FakeHost(FakeDeviceScript script = {}) : script_(std::move(script)) {}
  std::unique_ptr<audio::InputDevice> default_input_device() override {
    if (!script_.present) return nullptr;
    return std::make_unique<FakeDevice>(script_, stream);
  }

  // Plays one interleaved block through the stream's data callback, as the
  // audio thread would.
  // Returns false when the stream takes another sample type or has gone.
  template <typename Sample>
  bool deliver(const std::vector<Sample>& block) {
    std::lock_guard lock(stream->callbacks);
    return std::visit(
        [&](const auto& callback) {
          if constexpr (requires { callback(std::span<const Sample>(block)); }) {
            if (!callback) return false;
            callback(std::span<const Sample>(block));
            return true;
          } else {
            return false;
          }
        },
        stream->on_data);
  }

  // Reports a stream error through the error callback, as the audio thread
  // would; false when the stream has gone.
  bool report_error(const std::string& text) {
    std::lock_guard lock(stream->callbacks);
    if (!stream->on_error) return false;
    stream->on_error(text);
    return true;
  }

  // The configuration the stream was built with.
  audio::StreamConfig built_config() {
    std::lock_guard lock(stream->callbacks);
    return stream->config;
  }

  bool takes_int16() {
    std::lock_guard lock(stream->callbacks);
    return std::holds_alternative<audio::Int16Callback>(stream->on_data);
  }

  std::shared_ptr<FakeStreamState> stream = std::make_shared<FakeStreamState>();

 private:
  FakeDeviceScript script_;
};

}  // namespace vellora::testing
