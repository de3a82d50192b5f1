#include "platform/audio/fixed_ratio_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vellora::audio {
namespace {

std::vector<float> sine(double frequency, double rate, std::size_t length) {
  std::vector<float> samples(length);
  for (std::size_t i = 0; i < length; ++i) {
    samples[i] = static_cast<float>(
        0.5 * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
  }
  return samples;
}

// Sign changes per second of a signal at 16 kHz: twice its frequency.
double frequency_by_crossings(std::span<const float> samples) {
  std::size_t crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f)) ++crossings;
  }
  return static_cast<double>(crossings) / 2.0 / (static_cast<double>(samples.size()) / 16000.0);
}

TEST(FixedRatioResampler, RefusesZeroRatesAndChunks) {
  EXPECT_FALSE(FixedRatioResampler::create(0, 16000, 64).has_value());
  EXPECT_FALSE(FixedRatioResampler::create(48000, 0, 960).has_value());
  EXPECT_FALSE(FixedRatioResampler::create(48000, 16000, 0).has_value());
}

TEST(FixedRatioResampler, KeepsRateAndPitchAndNeverExceedsItsLargestOutput) {
  struct Case {
    std::uint32_t rate;
    std::size_t chunk;
  };
  const Case cases[] = {{48000, 960}, {44100, 882},  {22050, 441},
                        {8000, 160},  {96000, 1920}, {3000, 64}};
  for (const Case& c : cases) {
    Result<FixedRatioResampler, AudioError> resampler =
        FixedRatioResampler::create(c.rate, 16000, c.chunk);
    ASSERT_TRUE(resampler.has_value()) << c.rate;
    EXPECT_EQ(resampler->chunk(), c.chunk);
    // Three seconds of a 440 Hz tone, one chunk per call.
    const std::size_t calls = 3 * c.rate / c.chunk;
    const std::vector<float> input = sine(440.0, c.rate, calls * c.chunk);
    std::vector<float> out(resampler->max_output());
    std::vector<float> converted;
    for (std::size_t call = 0; call < calls; ++call) {
      const std::size_t written =
          resampler->process(std::span(input).subspan(call * c.chunk, c.chunk), out);
      ASSERT_LE(written, resampler->max_output()) << c.rate;
      converted.insert(converted.end(), out.begin(), out.begin() + written);
    }
    // All of it comes out but the filter's delay (well under half a second).
    const double expected = static_cast<double>(calls * c.chunk) * 16000.0 / c.rate;
    EXPECT_LE(static_cast<double>(converted.size()), expected + 1.0) << c.rate;
    EXPECT_GE(static_cast<double>(converted.size()), expected - 8000.0) << c.rate;
    // Past the start-up, the tone is still 440 Hz at 0.5 amplitude.
    const std::span<const float> settled = std::span(converted).subspan(converted.size() / 2);
    EXPECT_NEAR(frequency_by_crossings(settled), 440.0, 3.0) << c.rate;
    double squares = 0.0;
    for (float v : settled) squares += static_cast<double>(v) * v;
    EXPECT_NEAR(std::sqrt(squares / static_cast<double>(settled.size())), 0.5 / std::sqrt(2.0),
                0.01)
        << c.rate;
  }
}

// The converter feeds a live reader: a sound that starts in one call comes
// out by the end of the next, wherever in the call it starts (a linear-phase
// filter in large transform blocks held it back two or three calls).
TEST(FixedRatioResampler, LetsASoundOutByTheNextCall) {
  for (const std::uint32_t rate : {48000u, 44100u}) {
    const std::size_t chunk = rate / 50;
    for (const std::size_t offset : {std::size_t{0}, chunk / 3, chunk - 1}) {
      Result<FixedRatioResampler, AudioError> resampler =
          FixedRatioResampler::create(rate, 16000, chunk);
      ASSERT_TRUE(resampler.has_value());
      std::vector<float> out(resampler->max_output());
      const std::size_t onset_call = 10;
      const std::vector<float> tone = sine(440.0, rate, 2 * chunk);
      std::size_t heard_call = 0;
      for (std::size_t call = 0; call < onset_call + 5 && heard_call == 0; ++call) {
        std::vector<float> input(chunk, 0.0f);
        for (std::size_t i = 0; i < chunk; ++i) {
          const std::size_t at = call * chunk + i;
          const std::size_t start = onset_call * chunk + offset;
          if (at >= start && at - start < tone.size()) input[i] = tone[at - start];
        }
        const std::size_t written = resampler->process(input, out);
        for (std::size_t i = 0; i < written; ++i) {
          if (std::abs(out[i]) > 0.1f) heard_call = call;
        }
      }
      EXPECT_GE(heard_call, onset_call) << rate << " " << offset;
      EXPECT_LE(heard_call, onset_call + 1) << rate << " " << offset;
    }
  }
}

}  // namespace
}  // namespace vellora::audio
