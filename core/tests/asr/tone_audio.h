// Audio the tone model (tests/fixtures/models/tone) hears as words: word i of
// tests/fixtures/tone/tone_words.py is a sine at 500 + 250 i Hz.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::testing {

inline const std::vector<std::string_view> kToneWords = {
    "the",   "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
    "hello", "world", "this",  "is",  "a",     "test", "of",   "reading"};

constexpr double kRate = 16000.0;

inline void append_silence(std::vector<float>& out, double seconds) {
  out.insert(out.end(), static_cast<std::size_t>(std::lround(seconds * kRate)), 0.0f);
}

// One word's tone with 10 ms raised-cosine edges, amplitude 0.5.
inline void append_tone(std::vector<float>& out, std::string_view word, double seconds = 0.3) {
  std::size_t index = 0;
  while (index < kToneWords.size() && kToneWords[index] != word) ++index;
  const double hz = 500.0 + 250.0 * static_cast<double>(index);
  const auto n = static_cast<std::size_t>(std::lround(seconds * kRate));
  const std::size_t edge = std::min<std::size_t>(160, n / 2);
  for (std::size_t i = 0; i < n; ++i) {
    double gain = 1.0;
    const std::size_t from_edge = std::min(i, n - 1 - i);
    if (from_edge < edge) {
      gain = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(from_edge) /
                                  static_cast<double>(edge));
    }
    const double t = static_cast<double>(i) / kRate;
    out.push_back(static_cast<float>(0.5 * gain * std::sin(2.0 * std::numbers::pi * hz * t)));
  }
}

// The words as tones of 0.3 s, each followed by 0.15 s of silence, after a
// lead of 0.2 s.
inline std::vector<float> tone_words(const std::vector<std::string_view>& words) {
  std::vector<float> out;
  append_silence(out, 0.2);
  for (std::string_view word : words) {
    append_tone(out, word);
    append_silence(out, 0.15);
  }
  append_silence(out, 0.2);
  return out;
}

}  // namespace vellora::testing
