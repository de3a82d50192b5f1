#include "platform/audio/fixed_ratio_resampler.h"

#include <soxr.h>

#include <algorithm>
#include <string>

namespace vellora::audio {
namespace {

constexpr double kMinimumPhase = 0.0;  // soxr's phase response: 0 minimum, 50 linear
constexpr unsigned kLog2SmallestTransform = 8;
constexpr unsigned kLog2LargestTransform = 10;

}  // namespace

struct FixedRatioResampler::Soxr {
  explicit Soxr(soxr_t created) : handle(created) {}
  Soxr(const Soxr&) = delete;
  Soxr& operator=(const Soxr&) = delete;
  ~Soxr() { soxr_delete(handle); }
  soxr_t handle;
};

FixedRatioResampler::FixedRatioResampler(std::unique_ptr<Soxr> soxr, std::size_t chunk,
                                         std::size_t max_output)
    : soxr_(std::move(soxr)), chunk_(chunk), max_output_(max_output) {}

FixedRatioResampler::FixedRatioResampler(FixedRatioResampler&&) noexcept = default;
FixedRatioResampler& FixedRatioResampler::operator=(FixedRatioResampler&&) noexcept = default;
FixedRatioResampler::~FixedRatioResampler() = default;

Result<FixedRatioResampler, AudioError> FixedRatioResampler::create(std::uint32_t input_rate,
                                                                    std::uint32_t output_rate,
                                                                    std::size_t chunk) {
  if (input_rate == 0 || output_rate == 0 || chunk == 0) {
    return fail(AudioError{"the converter needs rates and a chunk above 0"});
  }
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  // The output feeds a live reader, so delay counts more than a symmetric
  // waveform: a minimum-phase filter (the same magnitude response, but little
  // of its delay) run in small transform blocks (soxr's defaults collect 20
  // to 40 ms of input before any comes out).
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  quality.phase_response = kMinimumPhase;
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  runtime.log2_min_dft_size = kLog2SmallestTransform;
  runtime.log2_large_dft_size = kLog2LargestTransform;
  soxr_t handle = soxr_create(input_rate, output_rate, 1, &error, &io, &quality, &runtime);
  if (handle == nullptr || error != nullptr) {
    if (handle != nullptr) soxr_delete(handle);
    return fail(AudioError{std::string("soxr: ") + (error != nullptr ? error : "no converter")});
  }
  // soxr filters in blocks, so its output comes in bursts of up to about one
  // and a half calls' worth. Room for twice the average lets every burst out
  // at once; anything beyond the room waits inside soxr for the next call.
  const std::uint64_t average =
      (static_cast<std::uint64_t>(chunk) * output_rate + input_rate - 1) / input_rate;
  const std::size_t max_output = static_cast<std::size_t>(2 * average + 16);
  return FixedRatioResampler(std::make_unique<Soxr>(handle), chunk, max_output);
}

std::size_t FixedRatioResampler::process(std::span<const float> input, std::span<float> output) {
  const std::size_t room = std::min(output.size(), max_output_);
  std::size_t written = 0;
  std::size_t consumed = 0;
  // soxr takes all input at once in practice; the loop only guards the
  // documented case of it taking less.
  while (consumed < input.size()) {
    std::size_t used = 0;
    std::size_t produced = 0;
    const soxr_error_t error =
        soxr_process(soxr_->handle, input.data() + consumed, input.size() - consumed, &used,
                     output.data() + written, room - written, &produced);
    written += produced;
    consumed += used;
    if (error != nullptr || used == 0) break;
  }
  return written;
}

}  // namespace vellora::audio
