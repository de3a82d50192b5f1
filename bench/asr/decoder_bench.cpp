// The decoder's own cost around the networks: per joint step, per emitted
// token and per chunk, with networks of real interface sizes (1030 joint
// scores, 640-wide g, two 640-wide state layers) that compute almost nothing.
//
// Raw* runs the same session on tensors made once, so the difference between
// RunJoint and RawJointRun is what the decoder adds to a joint step (tensor
// copies, output lookup, the two arg-max scans).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "asr/decoder_sessions.h"
#include "asr/detokenise.h"
#include "asr/greedy_decoder.h"
#include "asr/speech_model.h"
#include "tone_audio.h"

namespace vellora {
namespace {

constexpr std::size_t kScores = 1030;  // 1024 tokens + blank, 5 durations
constexpr std::size_t kWidth = 640;
constexpr std::size_t kLayers = 2;
constexpr std::size_t kChunkFrames = 51;  // 4 s after 8x subsampling

const std::string kModels = std::string(VELLORA_BENCH_MODELS) + "/bench";

Meta bench_meta() {
  return Meta{1024, {0, 1, 2, 3, 4}, 10, kLayers, kWidth};
}

DecoderSessions& sessions() {
  static DecoderSessions s{std::move(open_onnx_session(kModels, "pred.onnx")).value(),
                           std::move(open_onnx_session(kModels, "joint.onnx")).value()};
  return s;
}

// A frame whose best token is token and best duration class is duration_class.
std::vector<float> frame(std::size_t token, std::size_t duration_class) {
  std::vector<float> f(kScores, 0.0f);
  f[token] = 1.0f;
  f[1025 + duration_class] = 1.0f;
  return f;
}

void RawJointRun(benchmark::State& state) {
  std::vector<float> f = frame(7, 1), g(kWidth, 0.0f);
  const std::int64_t f_shape[] = {1, static_cast<std::int64_t>(kScores)};
  const std::int64_t g_shape[] = {1, static_cast<std::int64_t>(kWidth)};
  auto fv = ort::Value::tensor_over<float>(f, f_shape);
  auto gv = ort::Value::tensor_over<float>(g, g_shape);
  const ort::NamedInput inputs[] = {{"f", &*fv}, {"g", &*gv}};
  const char* const names[] = {"logits"};
  for (auto _ : state) benchmark::DoNotOptimize(sessions().joint.run(inputs, names));
}
BENCHMARK(RawJointRun);

void RunJoint(benchmark::State& state) {
  const std::vector<float> f = frame(7, 1), g(kWidth, 0.0f);
  const Meta meta = bench_meta();
  for (auto _ : state) benchmark::DoNotOptimize(run_joint(sessions(), meta, f, g));
}
BENCHMARK(RunJoint);

void RawPredictorRun(benchmark::State& state) {
  std::vector<std::int64_t> token{7};
  std::vector<float> h(kLayers * kWidth, 0.0f), c(kLayers * kWidth, 0.0f);
  const std::int64_t t_shape[] = {1, 1};
  const std::int64_t s_shape[] = {static_cast<std::int64_t>(kLayers), 1,
                                  static_cast<std::int64_t>(kWidth)};
  auto tv = ort::Value::tensor_over<std::int64_t>(token, t_shape);
  auto hv = ort::Value::tensor_over<float>(h, s_shape);
  auto cv = ort::Value::tensor_over<float>(c, s_shape);
  const ort::NamedInput inputs[] = {{"token", &*tv}, {"h", &*hv}, {"c", &*cv}};
  const char* const names[] = {"g", "h_out", "c_out"};
  for (auto _ : state) benchmark::DoNotOptimize(sessions().predictor.run(inputs, names));
}
BENCHMARK(RawPredictorRun);

void RunPredictor(benchmark::State& state) {
  const std::vector<float> h(kLayers * kWidth, 0.0f), c(kLayers * kWidth, 0.0f);
  const Meta meta = bench_meta();
  for (auto _ : state) benchmark::DoNotOptimize(run_predictor(sessions(), meta, 7, h, c));
}
BENCHMARK(RunPredictor);

// One chunk as the tracker sends it every 250 ms: 51 frames, a token on
// every fourth frame, blanks between.
void DecodeChunk(benchmark::State& state) {
  std::vector<float> frames;
  for (std::size_t i = 0; i < kChunkFrames; ++i) {
    const std::vector<float> f = i % 4 == 0 ? frame((i * 7) % 1024, 1) : frame(1024, 1);
    frames.insert(frames.end(), f.begin(), f.end());
  }
  const Meta meta = bench_meta();
  std::size_t tokens = 0;
  for (auto _ : state) {
    auto out = decode_frames(sessions(), meta, frames, kScores, kChunkFrames);
    tokens = out->size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["joint_steps"] = static_cast<double>(kChunkFrames);
  state.counters["predictor_runs"] = static_cast<double>(tokens + 1);
}
BENCHMARK(DecodeChunk)->Unit(benchmark::kMicrosecond);

void Detokenise(benchmark::State& state) {
  std::vector<std::string> vocab;
  for (int i = 0; i < 1024; ++i) vocab.push_back("\xE2\x96\x81word" + std::to_string(i));
  std::vector<std::uint64_t> tokens;
  for (std::uint64_t i = 0; i < 13; ++i) tokens.push_back(i * 7);
  for (auto _ : state) benchmark::DoNotOptimize(detokenise(tokens, vocab));
}
BENCHMARK(Detokenise);

// A whole recognition step on the tone model: four seconds of audio through
// features, encoder and decoder.
void TranscribeToneChunk(benchmark::State& state) {
  auto model = SpeechModel::load(std::string(VELLORA_BENCH_MODELS) + "/tone");
  if (!model) {
    state.SkipWithError("the tone model does not load");
    return;
  }
  std::vector<float> samples =
      testing::tone_words({"the", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"});
  samples.resize(64000, 0.0f);
  for (auto _ : state) benchmark::DoNotOptimize((*model)->transcribe(samples));
}
BENCHMARK(TranscribeToneChunk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellora

BENCHMARK_MAIN();
