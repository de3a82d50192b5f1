// A fixed-ratio sample-rate converter for one channel of 32-bit floats (soxr),
// fed exactly `chunk` input frames per call.
//
// Thread safety: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/audio/audio_capture.h"

namespace vellora::audio {

class FixedRatioResampler {
 public:
  // Rates in Hz, both above 0; chunk above 0.
  static Result<FixedRatioResampler, AudioError> create(std::uint32_t input_rate,
                                                        std::uint32_t output_rate,
                                                        std::size_t chunk);

  FixedRatioResampler(FixedRatioResampler&&) noexcept;
  FixedRatioResampler& operator=(FixedRatioResampler&&) noexcept;
  ~FixedRatioResampler();

  // Input frames per call.
  std::size_t chunk() const { return chunk_; }
  // The most output frames one call writes.
  std::size_t max_output() const { return max_output_; }

  // Converts input (exactly chunk() frames) into output (room for at least
  // max_output() frames); returns the frames written. The filter's delay means
  // the first calls write fewer frames; anything not written yet comes out in
  // later calls.
  std::size_t process(std::span<const float> input, std::span<float> output);

 private:
  struct Soxr;
  FixedRatioResampler(std::unique_ptr<Soxr> soxr, std::size_t chunk, std::size_t max_output);

  std::unique_ptr<Soxr> soxr_;
  std::size_t chunk_;
  std::size_t max_output_;
};

}  // namespace vellora::audio
