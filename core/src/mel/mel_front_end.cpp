#include "mel/mel_front_end.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

#include "mel/fft_plan.h"

namespace vellora {
namespace {

AppError bad_setting(const std::string& what) {
  return AppError::speech("The speech model's feature settings are invalid: " + what + ".");
}

// The settings the feature arithmetic relies on.
Result<void> check(const MelConfig& config) {
  if (config.win_length > config.n_fft) {
    return bad_setting("win_length " + std::to_string(config.win_length) + " exceeds n_fft " +
                       std::to_string(config.n_fft));
  }
  if (config.window.size() != config.win_length) {
    return bad_setting("window has " + std::to_string(config.window.size()) +
                       " values, not win_length " + std::to_string(config.win_length));
  }
  if (config.hop_length < 1) return bad_setting("hop_length is 0");
  if (config.fb.size() > config.n_mels) {
    return bad_setting("fb has " + std::to_string(config.fb.size()) + " rows, more than n_mels " +
                       std::to_string(config.n_mels));
  }
  return {};
}

// n_fft values with the window centred: floor((n_fft - win_length) / 2)
// leading zeros.
std::vector<double> pad_window(const MelConfig& config) {
  std::vector<double> padded(config.n_fft, 0.0);
  const std::size_t offset = (config.n_fft - config.win_length) / 2;
  std::copy(config.window.begin(), config.window.end(), padded.begin() + offset);
  return padded;
}

}  // namespace

// The FFT plan is an incomplete type in the header, so these live here.
MelFrontEnd::MelFrontEnd(MelFrontEnd&&) noexcept = default;
MelFrontEnd& MelFrontEnd::operator=(MelFrontEnd&&) noexcept = default;
MelFrontEnd::~MelFrontEnd() = default;

MelFrontEnd::MelFrontEnd(MelConfig config, std::vector<double> padded_window,
                         std::unique_ptr<FftPlan> plan)
    : config_(std::move(config)),
      padded_window_(std::move(padded_window)),
      bins_(plan->bins()),
      plan_(std::move(plan)) {
  // Zero weights add nothing to a finite energy, so each row's sum can start
  // at its first non-zero weight and stop after its last one without changing
  // a single bit. Slaney filters are a few bins wide, which makes the filter
  // bank a small part of a frame's work.
  row_spans_.reserve(config_.fb.size());
  for (const std::vector<double>& row : config_.fb) {
    const std::size_t usable = std::min(row.size(), bins_);
    RowSpan span;
    std::size_t k = 0;
    while (k < usable && row[k] == 0.0) ++k;
    if (k < usable) {
      span.first = k;
      span.last = usable;
      while (row[span.last - 1] == 0.0) --span.last;
    }
    row_spans_.push_back(span);
  }
}

Result<MelFrontEnd> MelFrontEnd::create(MelConfig config) {
  if (Result<void> checked = check(config); !checked) return checked.error();
  const std::string too_large = "n_fft " + std::to_string(config.n_fft) + " is too large";
  try {
    // Planning first refuses sizes FFTW cannot take before the window is made.
    Result<std::unique_ptr<FftPlan>, std::string> plan = FftPlan::create(config.n_fft);
    if (!plan) return bad_setting("n_fft " + std::to_string(config.n_fft) + " " + plan.error());
    std::vector<double> padded = pad_window(config);
    return MelFrontEnd(std::move(config), std::move(padded), std::move(*plan));
  } catch (const std::bad_alloc&) {
    return bad_setting(too_large);
  } catch (const std::length_error&) {
    return bad_setting(too_large);
  }
}

MelFeatures MelFrontEnd::features(std::span<const float> samples) const {
  const std::size_t n = samples.size();
  const std::size_t fft_size = config_.n_fft;
  const std::size_t hop = config_.hop_length;
  const std::size_t bands = config_.n_mels;
  const std::size_t frames = n / hop;
  MelFeatures result;
  result.frames = frames;
  if (frames == 0) return result;
  // A band count from the model file may be too large for the matrices; the
  // products must not wrap, or the rows would be written past their end.
  const std::size_t columns = frames + 1;
  if (bands > std::vector<double>().max_size() / columns) {
    throw std::length_error("the feature matrix has too many bands");
  }

  FftBuffer input = plan_->make_input();
  FftBuffer output = plan_->make_output();
  std::vector<double> power(bins_);
  std::vector<double> log_mel(bands * frames, 0.0);  // bands x frames, row-major
  const double* window = padded_window_.data();
  const double preemph = config_.preemph;
  // The frames read a pre-emphasised copy of the chunk with fft_size / 2
  // zeros before it and the rest of fft_size after it, so that frame t is
  // centred on sample t * hop. Its values are made frame by frame rather than
  // stored: each is the same double either way, and a call then touches less
  // fresh memory. Every chunk starts afresh: its first sample passes unchanged.
  const std::size_t lead = fft_size / 2;
  auto emphasised = [&](std::size_t s) {
    return s == 0 ? static_cast<double>(samples[0])
                  : static_cast<double>(samples[s]) - preemph * static_cast<double>(samples[s - 1]);
  };

  for (std::size_t t = 0; t < frames; ++t) {
    // Frame values k in [first, last) fall on chunk samples t * hop + k - lead.
    const std::size_t start = t * hop;
    const std::size_t first = std::min(fft_size, lead > start ? lead - start : 0);
    const std::size_t last = std::max(first, std::min(fft_size, n + lead - start));
    for (std::size_t k = 0; k < first; ++k) input[k] = 0.0 * window[k];
    for (std::size_t k = first; k < last; ++k) input[k] = emphasised(start + k - lead) * window[k];
    for (std::size_t k = last; k < fft_size; ++k) input[k] = 0.0 * window[k];
    plan_->execute(input.get(), output.get());
    bool finite = true;
    for (std::size_t k = 0; k < bins_; ++k) {
      const double re = output[2 * k];
      const double im = output[2 * k + 1];
      power[k] = re * re + im * im;
      finite = finite && std::isfinite(power[k]);
    }
    for (std::size_t m = 0; m < config_.fb.size(); ++m) {
      const std::vector<double>& weights = config_.fb[m];
      // A zero weight times an infinite or NaN power is NaN, so such a frame
      // takes every weight the row has.
      const RowSpan span = finite ? row_spans_[m] : RowSpan{0, std::min(weights.size(), bins_)};
      double energy = 0.0;
      for (std::size_t k = span.first; k < span.last; ++k) energy += weights[k] * power[k];
      log_mel[m * frames + t] = std::log(config_.log_guard + energy);
    }
  }

  // Per-band mean and sample standard deviation over the chunk's frames.
  result.bands = bands;
  result.values.assign(bands * columns, 0.0f);
  for (std::size_t m = 0; m < bands; ++m) {
    const double* row = log_mel.data() + m * frames;
    double sum = 0.0;
    for (std::size_t t = 0; t < frames; ++t) sum += row[t];
    const double mean = sum / static_cast<double>(frames);
    double deviation = 0.0;
    if (frames >= 2) {
      double squares = 0.0;
      for (std::size_t t = 0; t < frames; ++t) {
        const double d = row[t] - mean;
        squares += d * d;
      }
      deviation = std::sqrt(squares / static_cast<double>(frames - 1));
    }
    const double scale = deviation + config_.std_eps;
    float* out = result.values.data() + m * columns;
    for (std::size_t t = 0; t < frames; ++t) out[t] = static_cast<float>((row[t] - mean) / scale);
  }
  return result;
}

}  // namespace vellora
