/*
 * Checks the mel front end from its settings to the normalised matrix. create must refuse settings
 * the arithmetic cannot use, and features turns samples into bands by frames + 1 columns, the last
 * column being zero. Configs come from the realistic settings, from bin_per_band, whose bands are
 * single FFT bins, or are written out in the test. Results are compared exactly where two inputs
 * must go through the same arithmetic, and with a tolerance where rounding may differ.
 */
#include "mel/mel_front_end.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "realistic_mel_config.h"

namespace vellora {
namespace {

using testing::realistic_mel_config;

// The same length and seed repeat the same samples, but another standard library may turn the
// draws into other values. Tests therefore compare results with each other or check their shape,
// not recorded numbers.
std::vector<float> random_audio(std::size_t length, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> amplitude(-1.0f, 1.0f);
  std::vector<float> samples(length);
  // The gain climbs from 0.05 for samples 0 to 99 up to 1.0 for samples 600 to 699, then starts
  // again at 700.
  for (std::size_t i = 0; i < length; ++i) {
    // Loudness changing every 100 samples, so bands vary between frames.
    samples[i] = amplitude(random) * (0.05f + 0.95f * static_cast<float>((i / 100) % 7) / 6.0f);
  }
  return samples;
}

// For settings that create is expected to accept; a refusal is recorded with its text. Tests about
// refusals call create themselves.
MelFrontEnd make(MelConfig config) {
  Result<MelFrontEnd> front = MelFrontEnd::create(std::move(config));
  EXPECT_TRUE(front.has_value()) << (front ? "" : front.error().detail());
  return std::move(*front);
}

// Small settings whose filter bank has one row per bin, weight 1 on that bin.
MelConfig bin_per_band(std::size_t n_fft, std::size_t win_length, std::size_t hop) {
  MelConfig config;
  config.n_fft = n_fft;
  config.win_length = win_length;
  config.hop_length = hop;
  // Without pre-emphasis the samples reach the window unchanged, and a window of ones weighs each
  // of them alike, so expected results can be worked out by hand.
  config.preemph = 0.0;
  config.log_guard = 1e-10;
  config.std_eps = 1e-5;
  config.window.assign(win_length, 1.0);
  // A real signal's spectrum has n_fft / 2 + 1 distinct bins: 257 for 512 points, 201 for 401.
  const std::size_t bins = n_fft / 2 + 1;
  config.n_mels = bins;
  config.fb.assign(bins, std::vector<double>(bins, 0.0));
  for (std::size_t k = 0; k < bins; ++k) config.fb[k][k] = 1.0;
  return config;
}

TEST(MelFrontEndCreate, RejectsSettingsTheArithmeticCannotUse) {
  struct Case {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so a change depends on nothing
    // but the config it is given.
    void (*change)(MelConfig&);
    const char* reason;
  };
  const Case cases[] = {
      {"window longer than the FFT",
       [](MelConfig& c) {
         // The window grows along with win_length, so that the two still agree and only the
         // comparison with n_fft can fail.
         c.win_length = 513;
         c.window.assign(513, 1.0);
       },
       "win_length 513 exceeds n_fft 512"},
      {"window of another length", [](MelConfig& c) { c.window.pop_back(); },
       "window has 399 values, not win_length 400"},
      {"zero hop", [](MelConfig& c) { c.hop_length = 0; }, "hop_length is 0"},
      {"more rows than bands", [](MelConfig& c) { c.n_mels = 127; },
       "fb has 128 rows, more than n_mels 127"},
      {"FFT size beyond memory", [](MelConfig& c) { c.n_fft = std::uint64_t{1} << 62; },
       "n_fft 4611686018427387904 is too large for the FFT"},
  };
  for (const Case& c : cases) {
    // Each case starts from valid settings again, so the reason in the error belongs to that one
    // change.
    MelConfig config = realistic_mel_config();
    c.change(config);
    Result<MelFrontEnd> front = MelFrontEnd::create(config);
    ASSERT_FALSE(front.has_value()) << c.name;
    EXPECT_EQ(front.error().kind(), AppError::Kind::Speech) << c.name;
    EXPECT_EQ(front.error().detail(),
              std::string("The speech model's feature settings are invalid: ") + c.reason + ".")
        << c.name;
  }
}

// Each value sits on the accepted side of a check: 128 rows for 128 bands, the smallest hop that
// is not 0, and a window exactly as long as the FFT.
TEST(MelFrontEndCreate, AcceptsTheLimitsOfEachCheck) {
  MelConfig config = realistic_mel_config();
  config.n_mels = 128;  // as many rows as bands
  config.hop_length = 1;
  config.win_length = 512;
  config.window.assign(512, 1.0);
  EXPECT_TRUE(MelFrontEnd::create(config).has_value());
}

TEST(MelFrontEndCreate, CentresTheWindowInZeros) {
  struct Case {
    std::size_t n_fft, win_length, leading, trailing;
  };
  // An odd remainder puts the extra zero at the end: 512 - 401 = 111 gives 55 before and 56 after.
  // With win_length 0 all nine values are zeros, so 9 and 0 is just one way to write the split.
  const Case cases[] = {
      {512, 400, 56, 56}, {512, 401, 55, 56}, {512, 512, 0, 0}, {401, 400, 0, 1}, {9, 0, 9, 0},
  };
  for (const Case& c : cases) {
    MelConfig config = bin_per_band(c.n_fft, c.win_length, 160);
    // A rising window starting at 1 shows any shift or reversal, and none of its values can be
    // mistaken for padding.
    for (std::size_t i = 0; i < c.win_length; ++i) config.window[i] = 1.0 + static_cast<double>(i);
    const MelFrontEnd front = make(config);
    const std::span<const double> padded = front.padded_window();
    ASSERT_EQ(padded.size(), c.n_fft);
    std::vector<double> want(c.leading, 0.0);
    want.insert(want.end(), config.window.begin(), config.window.end());
    want.resize(c.n_fft, 0.0);
    EXPECT_EQ(std::vector<double>(padded.begin(), padded.end()), want)
        << c.n_fft << "/" << c.win_length;
    // Checks the table itself: the three lengths of a row must add up to n_fft.
    EXPECT_EQ(c.n_fft - c.win_length - c.leading, c.trailing);
    EXPECT_EQ(front.bins(), c.n_fft / 2 + 1);
  }
}

// The frame count is the length divided by the hop, rounded down, so 159 / 160 gives 0. Without
// frames the extra zero column is left out too, and the matrix is empty.
TEST(MelFeatures, ChunkShorterThanTheHopHasNoFrames) {
  const MelFrontEnd front = make(realistic_mel_config());
  for (std::size_t length : {0, 1, 159}) {
    const MelFeatures features = front.features(random_audio(length));
    EXPECT_EQ(features.frames, 0u) << length;
    EXPECT_EQ(features.columns(), 0u);
    EXPECT_TRUE(features.values.empty());
  }
}

// The mean of a single frame is that frame, so the difference is 0. A sample deviation divides by
// frames - 1, here 0, and that must not show up as NaN. The second column is the extra zero one.
TEST(MelFeatures, OneFrameNormalisesToZero) {
  const MelFrontEnd front = make(realistic_mel_config());
  const MelFeatures features = front.features(random_audio(160));
  ASSERT_EQ(features.frames, 1u);
  EXPECT_EQ(features.bands, 128u);
  EXPECT_EQ(features.values, std::vector<float>(128 * 2, 0.0f));
}

TEST(MelFeatures, SilenceNormalisesToAboutZero) {
  // Every cell of the log-mel matrix is ln(log_guard); the mean, summed frame
  // by frame, differs from it only by rounding.
  const MelFrontEnd front = make(realistic_mel_config());
  const MelFeatures features = front.features(std::vector<float>(16000, 0.0f));
  ASSERT_EQ(features.frames, 100u);
  ASSERT_EQ(features.values.size(), 128u * 101u);
  for (float value : features.values) EXPECT_NEAR(value, 0.0f, 1e-7f);
}

TEST(MelFeatures, FourSecondsGiveFourHundredFramesAndAZeroLastColumn) {
  const MelFrontEnd front = make(realistic_mel_config());
  const MelFeatures features = front.features(random_audio(64000));
  ASSERT_EQ(features.frames, 400u);
  ASSERT_EQ(features.columns(), 401u);
  ASSERT_EQ(features.values.size(), 128u * 401u);
  for (std::size_t m = 0; m < 128; ++m) {
    // Column 400 is the extra one. It is exactly 0 and takes no part in the mean and deviation,
    // which cover columns 0 to 399.
    EXPECT_EQ(features.at(m, 400), 0.0f) << m;
    // Normalised: mean about 0 and sample standard deviation about 1.
    double sum = 0.0, squares = 0.0;
    for (std::size_t t = 0; t < 400; ++t) sum += features.at(m, t);
    for (std::size_t t = 0; t < 400; ++t) squares += std::pow(features.at(m, t) - sum / 400, 2);
    EXPECT_NEAR(sum / 400, 0.0, 1e-5) << m;
    // Divides by 399, not 400, as the sample deviation does.
    EXPECT_NEAR(std::sqrt(squares / 399), 1.0, 1e-3) << m;
  }
}

TEST(MelFeatures, FramesAreCentredOnEveryHop) {
  // A 512-point FFT with a flat 400-sample window: frame t sees samples
  // t * 160 - 200 to t * 160 + 199. An impulse raises every bin of the frames
  // that see it; when all three see it, the band is flat.
  struct Case {
    std::size_t impulse;
    std::vector<bool> seen;  // per frame
  };
  // The impulses sit on both sides of the frame edges: frame 2 starts at sample 120, frame 0 ends
  // at 199 and frame 1 at 359. Moving the window by one sample would break a row.
  const Case cases[] = {
      {0, {true, true, false}},   {119, {true, true, false}}, {120, {true, true, true}},
      {200, {false, true, true}}, {359, {false, true, true}}, {360, {false, false, true}},
  };
  const MelFrontEnd front = make(bin_per_band(512, 400, 160));
  for (const Case& c : cases) {
    std::vector<float> samples(480, 0.0f);
    samples[c.impulse] = 1.0f;
    const MelFeatures features = front.features(samples);
    ASSERT_EQ(features.frames, 3u);
    const bool all_seen = c.seen == std::vector<bool>{true, true, true};
    for (std::size_t t = 0; t < 3; ++t) {
      // An impulse has equal power in every bin, so one band is enough to look at.
      const float value = features.at(1, t);
      if (all_seen) {
        EXPECT_NEAR(value, 0.0f, 1e-3f) << "impulse " << c.impulse << " frame " << t;
      } else if (c.seen[t]) {
        // With two frames high and one low, the normalised values are about 0.58 and -1.15; with
        // one high and two low, about 1.15 and -0.58. A limit of 0.5 on either side therefore
        // separates them in both patterns.
        EXPECT_GT(value, 0.5f) << "impulse " << c.impulse << " frame " << t;
      } else {
        EXPECT_LT(value, -0.5f) << "impulse " << c.impulse << " frame " << t;
      }
    }
  }
}

TEST(MelFeatures, PreEmphasisUsesTheUnfilteredPreviousSampleAndSparesTheFirst) {
  // With pre-emphasis 1 a step leaves only an impulse where it starts, which
  // is the same signal as that impulse without pre-emphasis. A step at sample
  // 0 stays an impulse there: nothing before the chunk is assumed.
  MelConfig plain_config = bin_per_band(512, 400, 160);
  MelConfig emphasised_config = plain_config;
  emphasised_config.preemph = 1.0;
  const MelFrontEnd plain = make(plain_config);
  const MelFrontEnd emphasised = make(emphasised_config);
  for (std::size_t start : {0, 1, 250}) {
    std::vector<float> step(480, 0.0f);
    std::vector<float> impulse(480, 0.0f);
    // With the unfiltered previous sample, each value after the start is 0.5 - 0.5 = 0, exactly.
    // Using the filtered one would give 0 and then 0.5 - 0 = 0.5, so the step would not vanish.
    for (std::size_t t = start; t < 480; ++t) step[t] = 0.5f;
    impulse[start] = 0.5f;
    EXPECT_EQ(emphasised.features(step).values, plain.features(impulse).values) << start;
  }
}

TEST(MelFeatures, FilterBankRowsBeyondTheBinsAreCutAndMissingBandsStayZero) {
  // n_fft 401 has 201 bins: weights from index 201 on are ignored, the weight
  // at index 200 is used.
  MelConfig config = bin_per_band(401, 400, 100);
  ASSERT_EQ(config.fb.size(), 201u);
  // Four bands more than the filter bank has rows; bands 201 to 204 have nothing to sum.
  config.n_mels = 205;
  const std::vector<float> samples = random_audio(2000, 3);
  const MelFeatures plain = make(config).features(samples);

  MelConfig longer = config;
  // Adds weights at indices 201 to 259, large enough to swamp the band if even one of them were
  // used.
  for (std::vector<double>& row : longer.fb) row.resize(260, 1e6);
  const MelFeatures cut = make(longer).features(samples);
  EXPECT_EQ(cut.values, plain.values);

  ASSERT_EQ(plain.frames, 20u);
  ASSERT_EQ(plain.bands, 205u);
  bool last_bin_used = false;
  // Stops before column 20, the extra one, which is zero for every band.
  for (std::size_t t = 0; t < 20; ++t) last_bin_used |= plain.at(200, t) != 0.0f;
  EXPECT_TRUE(last_bin_used);
  for (std::size_t m = 201; m < 205; ++m) {
    for (std::size_t t = 0; t <= 20; ++t) EXPECT_EQ(plain.at(m, t), 0.0f) << m << "," << t;
  }
}

TEST(MelFeatures, ShortAndEmptyRowsUseOnlyTheWeightsTheyHave) {
  MelConfig config = bin_per_band(64, 64, 32);
  const std::vector<float> samples = random_audio(640, 4);
  const MelFeatures full = make(config).features(samples);
  MelConfig shortened = config;
  // Drops only zero weights, so the band has to come out exactly the same.
  shortened.fb[5].resize(6);  // row 5's only weight is at index 5
  shortened.fb[9].clear();    // an empty row: ln(log_guard) in every frame
  const MelFeatures cut = make(shortened).features(samples);
  for (std::size_t t = 0; t <= full.frames; ++t) {
    EXPECT_EQ(cut.at(5, t), full.at(5, t)) << t;
    EXPECT_NEAR(cut.at(9, t), 0.0f, 1e-7f) << t;
  }
}

TEST(MelFeatures, AZeroWeightOnAnOverflowingBinStillMakesTheBandNaN) {
  // Two bins; one frame's bin 0 overflows to an infinite power. The sum over
  // the row 0 * inf + 1 * power[1] is NaN, so the whole band is NaN.
  MelConfig config;
  config.n_fft = 2;
  config.win_length = 2;
  config.hop_length = 1;
  config.log_guard = 1e-10;
  config.std_eps = 1e-5;
  config.n_mels = 1;
  // Two samples of 1 under these weights add up to 2e154, whose square, 4e308, is beyond the
  // largest double of about 1.8e308. Skipping zero weights as a shortcut would hide the infinity
  // and give a finite band. One NaN frame is enough, because the mean carries it to all the
  // others.
  config.window = {1e154, 1e154};
  config.fb = {{0.0, 1.0}};
  const MelFeatures features = make(config).features(std::vector<float>{1.0f, 1.0f, 1.0f});
  ASSERT_EQ(features.frames, 3u);
  for (std::size_t t = 0; t < 3; ++t) EXPECT_TRUE(std::isnan(features.at(0, t))) << t;
}

TEST(MelFeatures, BandCountsTooLargeToHoldThrowInsteadOfWrapping) {
  // 2^62 bands times 4 frames wraps to 0 in 64 bits: sized that way, the
  // filter-bank row would be written past the end of the matrix.
  MelConfig config = bin_per_band(8, 8, 4);
  config.n_mels = std::uint64_t{1} << 62;
  // create accepts this, since 5 rows are no more than 2^62 bands. The size can be refused only in
  // features, once the 4 frames are known.
  const MelFrontEnd front = make(config);
  EXPECT_THROW(front.features(random_audio(16)), std::length_error);
}

TEST(MelFeatures, OddAndTinyFftSizesWork) {
  // These sizes give 1, 2, 2 and 201 bins. 401 is prime, so the FFT cannot rely on splitting the
  // length into small factors.
  for (std::size_t n_fft : {1, 2, 3, 401}) {
    const MelFrontEnd front = make(bin_per_band(n_fft, n_fft, 10));
    const MelFeatures features = front.features(random_audio(100, 5));
    EXPECT_EQ(features.frames, 10u) << n_fft;
    EXPECT_EQ(features.bands, n_fft / 2 + 1) << n_fft;
  }
}

TEST(MelFeatures, ZeroPointFftGivesGuardOnlyEnergies) {
  // n_fft, win_length and the window keep their defaults, which this test relies on being 0 and
  // empty. Band 0 is then constant and band 1 has no row, so both normalise to 0 over ten frames
  // and the extra column.
  MelConfig config;
  config.hop_length = 10;
  config.log_guard = 1e-3;
  config.std_eps = 1e-5;
  config.n_mels = 2;
  config.fb = {{1.0}};
  const MelFeatures features = make(config).features(random_audio(100));
  EXPECT_EQ(features.frames, 10u);
  EXPECT_EQ(features.values, std::vector<float>(2 * 11, 0.0f));
}

TEST(MelFeatures, CallsOnManyThreadsAgree) {
  const MelFrontEnd front = make(realistic_mel_config());
  const std::vector<float> samples = random_audio(16000, 6);
  const MelFeatures want = front.features(samples);
  // Sized before any thread starts, so the slots do not move while threads hold references to
  // them.
  std::vector<MelFeatures> got(4);
  std::vector<std::thread> threads;
  for (MelFeatures& slot : got) {
    // All threads use one const front end and each writes only its own slot. Working memory shared
    // between calls would show up as values that differ from the single-threaded result.
    threads.emplace_back([&front, &samples, &slot] { slot = front.features(samples); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const MelFeatures& features : got) EXPECT_EQ(features.values, want.values);
}

}  // namespace
}  // namespace vellora
