/*
 * Tests the microphone path from block to samples: frames are averaged to mono floats, gathered
 * into chunks of about 20 ms and handed over at 16 kHz. A FakeHost stands in for the audio layer:
 * a FakeDeviceScript sets what the device reports or fails at, open_microphone builds the stream,
 * and deliver plays blocks through its callback. take_16k then runs on the test's own thread, so
 * results don't depend on timing. The host shares the stream's state and can still be asked about
 * it after the stream is destroyed.
 */
#include "mic/mic_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "fake_capture.h"
#include "log/log.h"
#include "mic/mono_samples.h"

namespace vellora {
namespace {

using audio::InputConfig;
using audio::SampleFormat;
using testing::FakeDeviceScript;
using testing::FakeHost;

TEST(MicChunk, IsTwentyMillisecondsOfWholeFramesAndAtLeast64) {
  // The chunk is a fiftieth of the rate in whole frames: 44100 / 50 = 882. The last row of cases
  // brackets the floor: 3250 gives 65, 3249 gives 64.98 cut to 64, and 1000 would give 20 but is
  // raised to 64, as is a rate of 0.
  const std::pair<std::uint32_t, std::size_t> cases[] = {
      {48000, 960}, {44100, 882}, {22050, 441}, {16000, 320},
      {3250, 65},   {3249, 64},   {1000, 64},   {0, 64},
  };
  for (auto [rate, chunk] : cases) EXPECT_EQ(mic_chunk(rate), chunk) << rate;
}

TEST(MonoSamples, ConvertsEachSampleFormatAndAveragesFrames) {
  auto mono = [](auto block, std::size_t channels) {
    std::vector<float> out;
    // append_mono adds to the end of its output, so each call starts from a fresh vector. The
    // as_const makes a span of const samples, the type an audio callback receives.
    append_mono(std::span(std::as_const(block)), channels, out);
    return out;
  };
  // 16-bit samples are divided by 32768, so this pair becomes 0.5 and -0.5, which average to 0.
  EXPECT_EQ(mono(std::vector<std::int16_t>{16384, -16384}, 2), std::vector<float>{0.0f});
  EXPECT_EQ(mono(std::vector<std::int16_t>{-32768}, 1), std::vector<float>{-1.0f});
  // The positive end stays just below 1, because the divisor is 32768 and not 32767.
  EXPECT_EQ(mono(std::vector<std::int16_t>{16384, 32767}, 1),
            (std::vector<float>{0.5f, 32767.0f / 32768.0f}));
  // 2^30 divided by 2^31 is 0.5.
  EXPECT_EQ(mono(std::vector<std::int32_t>{1073741824}, 1), std::vector<float>{0.5f});
  // 2147483647 rounds to the float 2^31 before the division.
  EXPECT_EQ(mono(std::vector<std::int32_t>{2147483647, -2147483647 - 1}, 1),
            (std::vector<float>{1.0f, -1.0f}));
  EXPECT_EQ(mono(std::vector<float>{0.25f, 0.75f}, 2), std::vector<float>{0.5f});
  // 0 channels is mono.
  EXPECT_EQ(mono(std::vector<float>{0.25f, 0.75f}, 0), (std::vector<float>{0.25f, 0.75f}));
  // A short last group is a frame of its own.
  EXPECT_EQ(mono(std::vector<float>{0.1f, 0.3f, 0.5f, 0.8f, 0.6f}, 2),
            (std::vector<float>{(0.1f + 0.3f) / 2.0f, (0.5f + 0.8f) / 2.0f, 0.6f}));
  // Summed in order as floats: (1e8 + 1 + 1) / 3 keeps no trace of the ones.
  EXPECT_EQ(mono(std::vector<float>{1e8f, 1.0f, 1.0f}, 3), std::vector<float>{1e8f / 3.0f});
  EXPECT_TRUE(mono(std::vector<float>{}, 2).empty());
}

// One row for each way of failing, from finding the device to starting the stream, with the exact
// message the caller gets. Different failures may share a message: a missing configuration and a
// failed build read the same.
TEST(OpenMicrophone, ReportsEveryFailureAndLeavesNoStream) {
  struct Case {
    const char* name;
    FakeDeviceScript script;
    const char* message;
  };
  // Starts from the default script, which succeeds, and changes one thing, so that each row fails
  // for its own reason only.
  auto with = [](auto change) {
    FakeDeviceScript script;
    change(script);
    return script;
  };
  const Case cases[] = {
      {"no device", with([](FakeDeviceScript& s) { s.present = false; }), "No microphone found."},
      {"no configuration", with([](FakeDeviceScript& s) { s.config.reset(); }),
       "Couldn't open the microphone."},
      {"8-bit samples", with([](FakeDeviceScript& s) {
         s.config = InputConfig{48000, 1, SampleFormat::I8};
       }),
       "The microphone's format isn't supported."},
      {"unsigned 8-bit samples", with([](FakeDeviceScript& s) {
         s.config = InputConfig{48000, 1, SampleFormat::U8};
       }),
       "The microphone's format isn't supported."},
      {"24-bit samples", with([](FakeDeviceScript& s) {
         s.config = InputConfig{48000, 1, SampleFormat::I24};
       }),
       "The microphone's format isn't supported."},
      {"64-bit float samples", with([](FakeDeviceScript& s) {
         s.config = InputConfig{48000, 1, SampleFormat::F64};
       }),
       "The microphone's format isn't supported."},
      {"stream cannot be built", with([](FakeDeviceScript& s) { s.build_fails = true; }),
       "Couldn't open the microphone."},
      {"stream cannot start", with([](FakeDeviceScript& s) { s.play_fails = true; }),
       "Couldn't start the microphone."},
      {"0 Hz", with([](FakeDeviceScript& s) {
         s.config = InputConfig{0, 1, SampleFormat::F32};
       }),
       "The microphone's sample rate isn't supported."},
  };
  for (const Case& c : cases) {
    log::LogCapture logs;
    FakeHost host(c.script);
    Result<MicCapture, std::string> mic = open_microphone(host);
    ASSERT_FALSE(mic.has_value()) << c.name;
    EXPECT_EQ(mic.error(), c.message) << c.name;
    // The row that fails to start matters most here: its stream was already built and alive, so
    // open_microphone has to destroy it before returning the error. The check runs while the
    // result is still in scope.
    EXPECT_FALSE(host.stream->alive) << c.name;
    EXPECT_FALSE(host.stream->playing) << c.name;
    // The info line naming the microphone belongs to a successful opening, so a failure must not
    // have logged one.
    for (const log::Record& record : logs.records()) {
      EXPECT_NE(record.level, spdlog::level::info) << c.name << ": " << record.text;
    }
  }
}

TEST(OpenMicrophone, BuildsTheStreamInTheDefaultConfigurationAndLogsIt) {
  log::LogCapture logs;
  // The fields not named here keep their defaults, hence the name Fake Mic in the log line below.
  FakeHost host(FakeDeviceScript{.config = InputConfig{44100, 2, SampleFormat::I16}});
  Result<MicCapture, std::string> mic = open_microphone(host);
  ASSERT_TRUE(mic.has_value()) << mic.error();
  EXPECT_TRUE(host.stream->playing);
  EXPECT_EQ(host.built_config().channels, 2);
  EXPECT_EQ(host.built_config().sample_rate, 44100u);
  EXPECT_TRUE(host.takes_int16());
  EXPECT_EQ(mic->chunk(), 882u);
  // 44100 Hz is not the 16 kHz handed over, so a converter is needed.
  EXPECT_TRUE(mic->converts());
  EXPECT_THAT(logs.records(),
              ::testing::Contains(log::Record{spdlog::level::info, "vellora_desktop::mic",
                                              "microphone Fake Mic: 44100 Hz, 2 channels"}));
}

// A device whose name can't be read still opens; only the log line changes.
TEST(OpenMicrophone, NamesAnUnreadableDeviceUnknownAndCountsZeroChannelsAsOne) {
  log::LogCapture logs;
  FakeHost host(
      FakeDeviceScript{.config = InputConfig{16000, 0, SampleFormat::F32}, .name = std::nullopt});
  Result<MicCapture, std::string> mic = open_microphone(host);
  ASSERT_TRUE(mic.has_value()) << mic.error();
  EXPECT_THAT(logs.records(),
              ::testing::Contains(log::Record{spdlog::level::info, "vellora_desktop::mic",
                                              "microphone unknown: 16000 Hz, 1 channels"}));
  // With the channels counted as 1, each sample is a frame of its own, and at 16 kHz nothing is
  // converted, so both values come back as they were.
  ASSERT_TRUE(host.deliver(std::vector<float>{0.25f, 0.75f}));
  EXPECT_EQ(mic->take_16k(), (std::vector<float>{0.25f, 0.75f}));
}

TEST(MicCapture, At16kHzHandsOverExactlyTheCapturedMonoSamples) {
  struct Case {
    SampleFormat format;
    std::uint16_t channels;
  };
  // deliver returns false when the stream was built for another sample type, so each ASSERT_TRUE
  // below also checks that the callback fits the device's format.
  for (const Case& c :
       {Case{SampleFormat::F32, 2}, Case{SampleFormat::I16, 2}, Case{SampleFormat::I32, 1}}) {
    FakeHost host(FakeDeviceScript{.config = InputConfig{16000, c.channels, c.format}});
    Result<MicCapture, std::string> mic = open_microphone(host);
    ASSERT_TRUE(mic.has_value()) << mic.error();
    EXPECT_FALSE(mic->converts());
    std::vector<float> want;
    switch (c.format) {
      case SampleFormat::F32:
        ASSERT_TRUE(host.deliver(std::vector<float>{0.25f, 0.75f, -0.5f, 0.0f}));
        ASSERT_TRUE(host.deliver(std::vector<float>{1.0f, 1.0f}));
        // Two blocks taken in one call: (0.25 + 0.75) / 2, (-0.5 + 0) / 2 and (1 + 1) / 2, in the
        // order they were played.
        want = {0.5f, -0.25f, 1.0f};
        break;
      case SampleFormat::I16:
        ASSERT_TRUE(host.deliver(std::vector<std::int16_t>{16384, -16384, -32768, -32768}));
        want = {0.0f, -1.0f};
        break;
      default:
        ASSERT_TRUE(host.deliver(std::vector<std::int32_t>{1073741824, -1073741824}));
        want = {0.5f, -0.5f};
    }
    EXPECT_EQ(mic->take_16k(), want);
    EXPECT_TRUE(mic->take_16k().empty());  // taken means gone
  }
}

TEST(MicCapture, ConvertsOnlyWholeChunks) {
  FakeHost host(FakeDeviceScript{.config = InputConfig{48000, 1, SampleFormat::F32}});
  Result<MicCapture, std::string> mic = open_microphone(host);
  ASSERT_TRUE(mic.has_value()) << mic.error();
  ASSERT_EQ(mic->chunk(), 960u);
  // One sample short of a chunk: nothing is converted and all 959 stay pending.
  ASSERT_TRUE(host.deliver(std::vector<float>(959, 0.1f)));
  EXPECT_TRUE(mic->take_16k().empty());
  EXPECT_EQ(mic->pending(), 959u);
  ASSERT_TRUE(host.deliver(std::vector<float>(1, 0.1f)));
  (void)mic->take_16k();  // one block converted; the filter's delay may hold its output
  EXPECT_EQ(mic->pending(), 0u);
  // 1930 samples are two chunks of 960 and a rest of 10, which waits for more.
  ASSERT_TRUE(host.deliver(std::vector<float>(960 * 2 + 10, 0.1f)));
  (void)mic->take_16k();
  EXPECT_EQ(mic->pending(), 10u);
}

TEST(MicCapture, GivesOneThirdAsManySamplesAt48kHzWithThePitchKept) {
  FakeHost host(FakeDeviceScript{.config = InputConfig{48000, 2, SampleFormat::F32}});
  Result<MicCapture, std::string> mic = open_microphone(host);
  ASSERT_TRUE(mic.has_value()) << mic.error();
  // Two seconds of a stereo 1 kHz tone in 10 ms blocks, taken every 20 ms.
  std::vector<float> heard;
  // Runs on across the blocks, so the sine has no jump in phase where one block meets the next.
  std::size_t frame = 0;
  for (int block = 0; block < 200; ++block) {
    std::vector<float> samples;
    for (int i = 0; i < 480; ++i, ++frame) {
      const float v = static_cast<float>(
          0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / 48000.0));
      samples.push_back(v);
      samples.push_back(v);
    }
    ASSERT_TRUE(host.deliver(samples));
    // Two blocks of 480 frames make exactly one chunk of 960.
    if (block % 2 == 1) {
      const std::vector<float> got = mic->take_16k();
      heard.insert(heard.end(), got.begin(), got.end());
    }
  }
  // 200 blocks of 480 are 96000 frames, a third of which is 32000. The lower bound allows 1600
  // samples, or 0.1 s, to be missing.
  EXPECT_LE(heard.size(), 32000u);
  EXPECT_GE(heard.size(), 32000u - 1600u);  // less the converter's delay
  std::size_t crossings = 0;
  // Only the second half is measured, away from the converter's start. A sine changes sign twice a
  // period, so half the crossings per second is the pitch.
  for (std::size_t i = heard.size() / 2 + 1; i < heard.size(); ++i) {
    if ((heard[i - 1] < 0.0f) != (heard[i] < 0.0f)) ++crossings;
  }
  // The number of neighbouring pairs compared, as time at 16 kHz: 15999 pairs if all 32000 samples
  // came.
  const double seconds = static_cast<double>(heard.size() - heard.size() / 2 - 1) / 16000.0;
  EXPECT_NEAR(static_cast<double>(crossings) / 2.0 / seconds, 1000.0, 5.0);
}

TEST(MicCapture, StreamErrorsAreOnlyLogged) {
  log::LogCapture logs;
  FakeHost host;
  Result<MicCapture, std::string> mic = open_microphone(host);
  ASSERT_TRUE(mic.has_value()) << mic.error();
  ASSERT_TRUE(host.report_error("input overflow"));
  EXPECT_THAT(logs.records(),
              ::testing::Contains(log::Record{spdlog::level::err, "vellora_desktop::mic",
                                              "microphone: input overflow"}));
  EXPECT_TRUE(host.stream->playing);
  // The default script is stereo at 48 kHz, so these 1920 samples are 960 frames, one whole chunk.
  // After the error the stream must still take and convert them.
  ASSERT_TRUE(host.deliver(std::vector<float>(960 * 2, 0.0f)));
  (void)mic->take_16k();
  EXPECT_EQ(mic->pending(), 0u);
}

TEST(MicCapture, DroppingItClosesTheStream) {
  FakeHost host;
  {
    Result<MicCapture, std::string> mic = open_microphone(host);
    ASSERT_TRUE(mic.has_value()) << mic.error();
    // Moving must carry the stream along without closing it; it closes once both objects have gone
    // out of scope.
    MicCapture moved = std::move(*mic);
    EXPECT_TRUE(host.stream->alive);
  }
  EXPECT_FALSE(host.stream->alive);
  // The destroyed stream left an empty callback behind, so the block has nowhere to go.
  EXPECT_FALSE(host.deliver(std::vector<float>{0.5f}));
}

}  // namespace
}  // namespace vellora
