// Playing audio into the private PulseAudio server's null sink with pacat,
// and timing when tone bursts come back out of a capture path.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "pulse_server.h"

namespace vellora::testing {

using BenchClock = std::chrono::steady_clock;

// pacat writing raw 16 kHz mono floats from a pipe into the test sink.
struct Player {
  pid_t pid = -1;
  int input = -1;

  // latency_ms: the playback buffer pacat asks the server for.
  bool start(int latency_ms = 10) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    std::vector<std::string> args = {"pacat",
                                     "--playback",
                                     "--raw",
                                     std::string("--device=") + PulseServer::kSink,
                                     "--format=float32le",
                                     "--rate=16000",
                                     "--channels=1",
                                     "--latency-msec=" + std::to_string(latency_ms)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int error = posix_spawnp(&pid, "pacat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[0]);
    input = pipe_ends[1];
    // The smallest pipe (one page, 64 ms of audio): a written block is with
    // pacat soon after the write returns, not queued behind a second of audio.
    fcntl(input, F_SETPIPE_SZ, 4096);
    return error == 0;
  }
  bool write_all(const float* samples, std::size_t count) {
    const auto* bytes = reinterpret_cast<const char*>(samples);
    std::size_t left = count * sizeof(float);
    while (left > 0) {
      const ssize_t n = write(input, bytes, left);
      if (n <= 0) return false;
      bytes += n;
      left -= static_cast<std::size_t>(n);
    }
    return true;
  }
  ~Player() {
    if (input >= 0) close(input);
    if (pid > 0) {
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
  }
};

// Of the values that are numbers (a burst a clock never heard is NaN).
inline double percentile(std::vector<double> values, double share) {
  std::erase_if(values, [](double v) { return std::isnan(v); });
  if (values.empty()) return std::nan("");
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

// When the current burst was first heard by a capture path. The writer arms
// it as a burst starts; whichever thread receives captured audio feeds it.
class BurstClock {
 public:
  void arm() {
    heard_ns_.store(0);
    armed_.store(true);
  }
  // Any thread: a block of captured samples, just received.
  template <typename Sample>
  void feed(std::span<const Sample> block, float full_scale) {
    if (!armed_.load(std::memory_order_relaxed)) return;
    for (Sample sample : block) {
      if (std::abs(static_cast<float>(sample)) > 0.1f * full_scale) {
        heard_ns_.store(BenchClock::now().time_since_epoch().count());
        armed_.store(false);
        return;
      }
    }
  }
  // The time the burst was heard, if it was.
  std::optional<BenchClock::time_point> heard() const {
    const auto ns = heard_ns_.load();
    if (ns == 0) return std::nullopt;
    return BenchClock::time_point(BenchClock::duration(ns));
  }

 private:
  std::atomic<bool> armed_{false};
  std::atomic<BenchClock::rep> heard_ns_{0};
};

// A native PulseAudio recording client (parec) on the sink's monitor, asking
// for `latency_ms` of buffering, its output shown to a clock as it arrives:
// the reference for what playback, sink and monitor take.
class MonitorRecorder {
 public:
  // on_block(samples at 48 kHz) runs on the recorder's thread as each block
  // arrives.
  using OnBlock = std::function<void(std::span<const float>)>;

  MonitorRecorder(BurstClock& clock, int latency_ms)
      : MonitorRecorder([&clock](std::span<const float> block) { clock.feed(block, 1.0f); },
                        latency_ms) {}

  MonitorRecorder(OnBlock on_block, int latency_ms) {
    const std::vector<std::string> args = {
        "parec",
        "--raw",
        "--format=float32le",
        "--rate=48000",
        "--channels=1",
        std::string("--device=") + PulseServer::kSink + ".monitor",
        "--latency-msec=" + std::to_string(latency_ms)};
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = out[0];
    reader_ = std::thread([this, on_block = std::move(on_block)] {
      std::vector<float> block(4096);
      while (true) {
        const ssize_t n = read(output_, block.data(), block.size() * sizeof(float));
        if (n <= 0) return;
        on_block(std::span<const float>(block.data(), static_cast<std::size_t>(n) / 4));
      }
    });
  }
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;
  ~MonitorRecorder() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (reader_.joinable()) reader_.join();
    if (output_ >= 0) close(output_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::thread reader_;
};

// When each tone ended in a stream of blocks: the arrival time of the block
// holding a tone's last loud sample, once 100 ms of quiet have followed it
// (words are 150 ms apart; a shorter gap inside a tone is an underrun).
class ToneEnds {
 public:
  explicit ToneEnds(std::uint32_t rate) : quiet_needed_(rate / 10) {}
  void feed(std::span<const float> block) {
    const BenchClock::time_point now = BenchClock::now();
    std::lock_guard lock(mutex_);
    for (float sample : block) {
      if (std::abs(sample) > 0.05f) {
        in_tone_ = true;
        quiet_ = 0;
        last_loud_at_ = now;
      } else if (in_tone_ && ++quiet_ >= quiet_needed_) {
        in_tone_ = false;
        ends_.push_back(last_loud_at_);
      }
    }
  }
  std::vector<BenchClock::time_point> ends() const {
    std::lock_guard lock(mutex_);
    return ends_;
  }

 private:
  mutable std::mutex mutex_;
  std::size_t quiet_needed_;
  std::size_t quiet_ = 0;
  bool in_tone_ = false;
  BenchClock::time_point last_loud_at_{};
  std::vector<BenchClock::time_point> ends_;
};

// Per burst, `later` less `reference`, for the bursts both heard.
inline std::vector<double> differences(const std::vector<double>& later,
                                       const std::vector<double>& reference) {
  std::vector<double> result;
  for (std::size_t i = 0; i < later.size() && i < reference.size(); ++i)
    result.push_back(later[i] - reference[i]);
  return result;
}

// Plays `bursts` tone bursts, one every 0.5 s (0.1 s of tone, then silence),
// in 10 ms blocks on a fixed schedule, and gives, for each clock, each
// burst's delay from the write of its first block to when that clock heard
// it, or NaN when it did not. `after_block` runs after every block is written (a capture path
// polled from this thread feeds its clock there).
template <typename AfterBlock>
std::vector<std::vector<double>> burst_delays_ms(Player& player,
                                                 std::initializer_list<BurstClock*> clocks,
                                                 int bursts, AfterBlock&& after_block) {
  constexpr int kBlocksPerBurst = 50;
  std::vector<float> block(160, 0.0f);
  std::vector<std::vector<double>> delays_ms(clocks.size());
  const BenchClock::time_point start = BenchClock::now();
  BenchClock::time_point written{};
  for (int burst = 0; burst < bursts; ++burst) {
    for (int b = 0; b < kBlocksPerBurst; ++b) {
      std::this_thread::sleep_until(start +
                                    std::chrono::milliseconds(10 * (burst * kBlocksPerBurst + b)));
      for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = b < 10 ? 0.5f * std::sin(0.3f * static_cast<float>(i)) : 0.0f;
      }
      if (b == 0) {
        for (BurstClock* clock : clocks) clock->arm();
      }
      if (!player.write_all(block.data(), block.size())) return delays_ms;
      if (b == 0) written = BenchClock::now();
      after_block();
    }
    std::size_t index = 0;
    for (BurstClock* clock : clocks) {
      const std::optional<BenchClock::time_point> heard = clock->heard();
      delays_ms[index].push_back(
          heard ? std::chrono::duration<double, std::milli>(*heard - written).count()
                : std::nan(""));
      ++index;
    }
  }
  return delays_ms;
}

}  // namespace vellora::testing
