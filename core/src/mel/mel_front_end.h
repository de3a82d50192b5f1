// Log-mel front end: turns one chunk of 16 kHz mono samples into the
// normalised log-mel feature matrix the encoder takes.
//
//   Result<MelFrontEnd> front = MelFrontEnd::create(config);
//   if (!front) return front.error();
//   MelFeatures f = front->features(samples);
//   if (f.frames == 0) return no text;
//   use f.at(band, frame) or f.values (row-major, f.bands x f.columns()).
//
// Pre-emphasis, centre padding, a short-time FFT with the padded window, the
// filter bank, ln(log_guard + energy) and a per-band mean and variance
// normalisation over the chunk. Every intermediate is a 64-bit float; only the
// features are 32-bit.
//
// Thread safety: create may be called from any thread (FFT planning takes a
// process-wide lock). A built front end is immutable: features may be called
// from any number of threads at once and takes no lock.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "base/app_error.h"
#include "mel/mel_config.h"

namespace vellora {

class FftPlan;

// The features of one chunk. When frames is 0 there is no matrix.
struct MelFeatures {
  std::size_t frames = 0;     // F = chunk length / hop_length
  std::size_t bands = 0;      // n_mels rows (0 when frames is 0)
  std::vector<float> values;  // bands x (frames + 1), row-major; the last column is 0

  std::size_t columns() const { return frames == 0 ? 0 : frames + 1; }
  float at(std::size_t band, std::size_t column) const { return values[band * columns() + column]; }
};

class MelFrontEnd {
 public:
  // Checks the settings (win_length <= n_fft, window of win_length values,
  // hop_length >= 1, at most n_mels filter-bank rows), builds the padded window
  // and plans the FFT. A bad setting gives a Speech error naming it.
  static Result<MelFrontEnd> create(MelConfig config);

  MelFrontEnd(MelFrontEnd&&) noexcept;
  MelFrontEnd& operator=(MelFrontEnd&&) noexcept;
  MelFrontEnd(const MelFrontEnd&) = delete;
  MelFrontEnd& operator=(const MelFrontEnd&) = delete;
  ~MelFrontEnd();

  // samples: 16 kHz mono, usually at most 64000. Never fails; a chunk shorter
  // than hop_length gives frames == 0 and no matrix. Like any allocation it
  // throws std::bad_alloc or std::length_error when the matrices (n_mels rows)
  // cannot be held.
  MelFeatures features(std::span<const float> samples) const;

  const MelConfig& config() const { return config_; }
  // n_fft values: the window centred in zeros.
  std::span<const double> padded_window() const { return padded_window_; }
  // FFT bins: n_fft / 2 + 1.
  std::size_t bins() const { return bins_; }

 private:
  // Bins [first, last) of one filter-bank row that hold a non-zero weight.
  struct RowSpan {
    std::size_t first = 0;
    std::size_t last = 0;
  };

  MelFrontEnd(MelConfig config, std::vector<double> padded_window, std::unique_ptr<FftPlan> plan);

  MelConfig config_;
  std::vector<double> padded_window_;
  std::size_t bins_ = 0;
  std::vector<RowSpan> row_spans_;
  std::unique_ptr<FftPlan> plan_;
};

}  // namespace vellora
