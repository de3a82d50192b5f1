// Turns interleaved blocks of captured samples into mono 32-bit floats.
//
// A frame is `channels` consecutive samples (one when the device reports 0
// channels); a shorter group at the end of a block is a frame of its own. The
// mono value of a frame is the sum of its converted samples, added in order as
// 32-bit floats, divided by the number of samples in it.
//
// Thread safety: pure functions, any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vellora {

inline float sample_value(float sample) {
  return sample;
}
inline float sample_value(std::int16_t sample) {
  return static_cast<float>(sample) / 32768.0f;
}
// The integer is first rounded to the nearest float.
inline float sample_value(std::int32_t sample) {
  return static_cast<float>(sample) / 2147483648.0f;
}

template <typename Sample>
void append_mono(std::span<const Sample> block, std::size_t channels, std::vector<float>& out) {
  const std::size_t width = channels == 0 ? 1 : channels;
  out.reserve(out.size() + (block.size() + width - 1) / width);
  for (std::size_t start = 0; start < block.size(); start += width) {
    const std::size_t count = std::min(width, block.size() - start);
    float sum = 0.0f;
    for (std::size_t i = 0; i < count; ++i) sum += sample_value(block[start + i]);
    out.push_back(sum / static_cast<float>(count));
  }
}

}  // namespace vellora
