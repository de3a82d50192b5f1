// Real capture through PortAudio from a private PulseAudio server: a tone
// played into the null sink comes back from the default source at 16 kHz.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "log/log.h"
#include "mic/mic_capture.h"
#include "pulse_server.h"

namespace vellora {
namespace {

using testing::PulseServer;
using testing::run_program;
using testing::start_program;

// Magnitude of one frequency in 16 kHz samples (a single DFT bin).
double level_at(std::span<const float> samples, double frequency) {
  double re = 0.0, im = 0.0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / 16000.0;
    re += samples[i] * std::cos(phase);
    im -= samples[i] * std::sin(phase);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(samples.size());
}

TEST(MicCaptureFromPulseAudio, HearsAToneAt16kHz) {
  PulseServer server;
  ASSERT_TRUE(server.ready()) << "the test's PulseAudio server did not start";
  const std::string tone = (server.folder() / "tone.wav").string();
  // Three seconds of 440 Hz, stereo, at amplitude 0.5.
  ASSERT_EQ(run_program({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", tone, "synth", "3",
                         "sine", "440", "vol", "0.5"}),
            0);

  log::LogCapture logs;
  Result<MicCapture, std::string> mic = open_microphone();
  ASSERT_TRUE(mic.has_value()) << mic.error();
  bool logged = false;
  for (const log::Record& record : logs.records()) {
    logged |= record.level == spdlog::level::info && record.target == "vellora_desktop::mic" &&
              record.text.starts_with("microphone ");
  }
  EXPECT_TRUE(logged);

  // The stream takes a moment to deliver its first block.
  const auto clock = [] { return std::chrono::steady_clock::now(); };
  const auto give_up = clock() + std::chrono::seconds(10);
  while (mic->take_16k().empty() && clock() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  const pid_t player =
      start_program({"paplay", "--device=" + std::string(PulseServer::kSink), tone});
  ASSERT_GT(player, 0);
  std::vector<float> heard;
  const auto start = clock();
  const auto until = start + std::chrono::milliseconds(2500);
  while (clock() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<float> got = mic->take_16k();
    heard.insert(heard.end(), got.begin(), got.end());
  }
  const double seconds = std::chrono::duration<double>(clock() - start).count();
  kill(player, SIGTERM);
  int status = 0;
  waitpid(player, &status, 0);

  // 16000 samples a second, give or take the bursts the layers deliver in.
  EXPECT_NEAR(static_cast<double>(heard.size()) / seconds, 16000.0, 4000.0);
  // The loudest second: the tone at its amplitude, far above other pitches.
  ASSERT_GE(heard.size(), 16000u);
  double best = 0.0;
  std::size_t best_start = 0;
  for (std::size_t offset = 0; offset + 16000 <= heard.size(); offset += 4000) {
    const double level = level_at(std::span(heard).subspan(offset, 16000), 440.0);
    if (level > best) {
      best = level;
      best_start = offset;
    }
  }
  const std::span<const float> second = std::span(heard).subspan(best_start, 16000);
  EXPECT_NEAR(best, 0.5, 0.1);
  for (double other : {220.0, 400.0, 480.0, 880.0, 1000.0}) {
    EXPECT_LT(level_at(second, other), best / 20) << other << " Hz";
  }
}

}  // namespace
}  // namespace vellora
