// Features of one four-second chunk (64000 samples) with a real model's
// settings: 400 frames of a 512-point FFT and 128 Slaney mel bands.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "mel/mel_front_end.h"
#include "realistic_mel_config.h"

namespace {

// The front end is built once before the timed loop, which leaves its set-up cost to BM_create.
void BM_features_64000(benchmark::State& state) {
  vellora::Result<vellora::MelFrontEnd> front =
      vellora::MelFrontEnd::create(vellora::testing::realistic_mel_config());
  if (!front) {
    state.SkipWithError(front.error().detail().c_str());
    return;
  }
  // The fixed seed gives the same noise on each run, so timings compare like with like, and the
  // samples are filled before timing starts.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> amplitude(-0.5f, 0.5f);
  std::vector<float> samples(64000);
  for (float& sample : samples) sample = amplitude(random);
  for (auto _ : state) {
    vellora::MelFeatures features = front->features(samples);
    benchmark::DoNotOptimize(features.values.data());
  }
}
BENCHMARK(BM_features_64000)->Unit(benchmark::kMillisecond);

// Times building a front end and, since it goes out of scope in each iteration, destroying it too.
// The config is made once, outside the loop.
void BM_create(benchmark::State& state) {
  const vellora::MelConfig config = vellora::testing::realistic_mel_config();
  for (auto _ : state) {
    vellora::Result<vellora::MelFrontEnd> front = vellora::MelFrontEnd::create(config);
    benchmark::DoNotOptimize(front.has_value());
  }
}
BENCHMARK(BM_create)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
