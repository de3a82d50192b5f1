// The settings of the log-mel front end, as read from the model folder's
// "features.json". Fields are in the file's field order.
#pragma once

#include <cstdint>
#include <vector>

namespace vellora {

struct MelConfig {
  std::uint64_t n_fft = 0;       // FFT size and frame length, samples
  std::uint64_t win_length = 0;  // analysis window length, samples
  std::uint64_t hop_length = 0;  // step between frames, samples
  double preemph = 0.0;          // pre-emphasis coefficient
  double log_guard = 0.0;        // added to each mel energy before the logarithm
  double std_eps = 0.0;          // added to each band's standard deviation
  std::uint64_t n_mels = 0;      // mel bands: rows of the feature matrix
  std::vector<double> window;    // analysis window, win_length values
  // Mel filter bank: one row of weights per band, weight k for FFT bin k.
  std::vector<std::vector<double>> fb;

  bool operator==(const MelConfig&) const = default;
};

}  // namespace vellora
