// An AppState over a temporary data folder and the tone speech model, an
// event sink that threads may send to and tests may wait on, and a
// VoiceHost whose blocking pool and microphone the test chooses.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "state/app_paths.h"
#include "state/app_state.h"
#include "state/event_sink.h"
#include "state/script_library.h"
#include "temp_dir.h"
#include "voice/voice_commands.h"
#include "voice/voice_host.h"

namespace vellora::testing {

using app::testing::TempDir;
namespace fs = std::filesystem;

inline const std::filesystem::path kToneModel = std::filesystem::path(VELLORA_TEST_MODELS) / "tone";

struct Sent {
  std::string event;
  std::string payload;

  bool operator==(const Sent&) const = default;
};

inline void PrintTo(const Sent& sent, std::ostream* out) {
  *out << sent.event << " " << sent.payload;
}

// Records events sent to every window, from any thread.
class RecordingSink final : public EventSink {
 public:
  void emit_all(std::string_view event, std::string payload_json) override {
    {
      std::lock_guard lock(mutex_);
      sent_.push_back({std::string(event), std::move(payload_json)});
    }
    changed_.notify_all();
  }
  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override {
    emit_all(std::string(label) + ":" + std::string(event), std::move(payload_json));
  }

  std::vector<Sent> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::vector<std::string> payloads(std::string_view event) const {
    std::vector<std::string> out;
    for (const Sent& s : sent()) {
      if (s.event == event) out.push_back(s.payload);
    }
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    sent_.clear();
  }
  // Waits until `done` holds for the events sent so far; false on timeout.
  bool wait_until(const std::function<bool(const std::vector<Sent>&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(sent_); });
  }
  bool wait_for_count(std::string_view event, std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return wait_until(
        [&](const std::vector<Sent>& all) {
          std::size_t n = 0;
          for (const Sent& s : all) n += s.event == event ? 1 : 0;
          return n >= count;
        },
        timeout);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Sent> sent_;
};

// A blocking pool that runs nothing until the test says so.
class HeldPool {
 public:
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
  }
  bool wait_for_jobs(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return jobs_.size() >= count; });
  }
  // Takes the job queued `index`-th (0 first) out of the pool.
  std::function<void()> take(std::size_t index) {
    std::lock_guard lock(mutex_);
    return std::exchange(jobs_.at(index), nullptr);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::function<void()>> jobs_;
};

class VoiceFixture : public ::testing::Test {
 protected:
  void SetUp() override { make_state(kToneModel); }

  void make_state(const std::filesystem::path& model_dir) {
    auto paths = init_app_paths(dir.path() / "data", dir.path() / "data" / "recordings");
    ASSERT_TRUE(paths.has_value());
    state = std::make_shared<AppState>(model_dir, *paths);
  }

  void TearDown() override {
    // No listening run outlives the test.
    if (state) take_listener(state->voice_control);
  }

  // A stored script with this body; its id.
  std::string add_script(std::string body) {
    auto created = new_script(*state->paths);
    EXPECT_TRUE(created.has_value());
    if (!created) return {};
    auto saved = update_script(*state->paths, created->id, "Talk", std::move(body));
    EXPECT_TRUE(saved.has_value());
    return created->id;
  }
  void edit_script(const std::string& id, std::string body) {
    EXPECT_TRUE(update_script(*state->paths, id, "Talk", std::move(body)).has_value());
  }

  // A host over this state and sink; loads run on threads of their own
  // unless the test replaces run_blocking.
  std::shared_ptr<VoiceHost> make_host(
      std::function<Result<MicCapture, std::string>()> open_mic = [] {
        return Result<MicCapture, std::string>(fail(std::string("No microphone found.")));
      }) {
    auto host = std::make_shared<VoiceHost>();
    host->state = state.get();
    host->events = sink;
    host->run_blocking = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
    host->open_microphone = std::move(open_mic);
    return host;
  }

  std::vector<std::string> voice_events() const { return sink->payloads("voice"); }

  TempDir dir;
  std::shared_ptr<AppState> state;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

}  // namespace vellora::testing
