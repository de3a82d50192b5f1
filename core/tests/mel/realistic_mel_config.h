// Settings a real English token-and-duration model ships: a 400-sample
// symmetric Hann window centred in a 512-point FFT, a 160-sample hop, and 128
// Slaney-scale mel filters (Slaney area normalisation) from 0 to 8000 Hz.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "mel/mel_config.h"

namespace vellora::testing {

// Linear up to 1000 Hz, which is 15 mel, then logarithmic with 27 mel for each factor of 6.4, so
// 6400 Hz is 42 mel.
inline double hz_to_slaney_mel(double hz) {
  const double linear_step = 200.0 / 3.0;  // Hz per mel below 1000 Hz
  const double log_start = 1000.0 / linear_step;
  if (hz < 1000.0) return hz / linear_step;
  return log_start + std::log(hz / 1000.0) / (std::log(6.4) / 27.0);
}

// Inverse of hz_to_slaney_mel. The constants of both must stay equal, or the edges no longer span
// 0 Hz to half the sample rate.
inline double slaney_mel_to_hz(double mel) {
  const double linear_step = 200.0 / 3.0;
  const double log_start = 1000.0 / linear_step;
  if (mel < log_start) return mel * linear_step;
  return 1000.0 * std::exp((std::log(6.4) / 27.0) * (mel - log_start));
}

inline std::vector<std::vector<double>> slaney_filter_bank(double sample_rate, std::size_t n_fft,
                                                           std::size_t n_mels) {
  const std::size_t bins = n_fft / 2 + 1;
  const double top = hz_to_slaney_mel(sample_rate / 2.0);
  // Filter m rises from edge m to its peak at m + 1 and falls to m + 2, so n_mels filters need two
  // more edges.
  std::vector<double> edges(n_mels + 2);  // Hz
  for (std::size_t i = 0; i < edges.size(); ++i) {
    edges[i] = slaney_mel_to_hz(top * static_cast<double>(i) / static_cast<double>(n_mels + 1));
  }
  std::vector<std::vector<double>> bank(n_mels, std::vector<double>(bins, 0.0));
  for (std::size_t m = 0; m < n_mels; ++m) {
    // A triangle this high over that width has area 1 in Hz.
    const double norm = 2.0 / (edges[m + 2] - edges[m]);
    for (std::size_t k = 0; k < bins; ++k) {
      // For 16000 Hz and 512 points, bins are 31.25 Hz apart.
      const double hz = sample_rate / 2.0 * static_cast<double>(k) / static_cast<double>(bins - 1);
      const double rising = (hz - edges[m]) / (edges[m + 1] - edges[m]);
      const double falling = (edges[m + 2] - hz) / (edges[m + 2] - edges[m + 1]);
      // Outside the triangle one of the two lines is negative, and the weight becomes 0.
      bank[m][k] = std::max(0.0, std::min(rising, falling)) * norm;
    }
  }
  return bank;
}

inline std::vector<double> symmetric_hann(std::size_t length) {
  std::vector<double> window(length, 1.0);
  // Avoids dividing by length - 1 when that is 0.
  if (length < 2) return window;
  for (std::size_t i = 0; i < length; ++i) {
    window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                     static_cast<double>(length - 1));
  }
  return window;
}

inline MelConfig realistic_mel_config() {
  MelConfig config;
  config.n_fft = 512;
  config.win_length = 400;
  config.hop_length = 160;
  config.preemph = 0.97;
  config.log_guard = 5.960464477539063e-08;  // 2^-24
  config.std_eps = 1e-5;
  config.n_mels = 128;
  // Its length must equal win_length, or create refuses the settings.
  config.window = symmetric_hann(400);
  config.fb = slaney_filter_bank(16000.0, 512, 128);
  return config;
}

}  // namespace vellora::testing
