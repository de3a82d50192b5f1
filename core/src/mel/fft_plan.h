// A real-input forward FFT of n points over 64-bit floats (FFTW), odd and
// even n alike: n values in, n / 2 + 1 complex bins out, X[k] = sum of
// x[j] * e^(-2 pi i j k / n), unscaled.
//
// Thread safety: FFTW's planner is not thread-safe, so plans are made and
// destroyed under one process-wide lock; execute may run on any number of
// threads at once, each with its own buffers.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/result.h"

namespace vellora {

struct FftwDeleter {
  void operator()(double* data) const;
};

// A buffer with FFTW's SIMD alignment; every buffer passed to execute must be
// one of these, since the plan was made for that alignment.
using FftBuffer = std::unique_ptr<double[], FftwDeleter>;

class FftPlan {
 public:
  // Fails (with a short reason) when FFTW cannot plan n points.
  static Result<std::unique_ptr<FftPlan>, std::string> create(std::size_t n);

  FftPlan(const FftPlan&) = delete;
  FftPlan& operator=(const FftPlan&) = delete;
  ~FftPlan();

  std::size_t size() const { return size_; }
  std::size_t bins() const { return size_ / 2 + 1; }

  // size() values, and bins() complex values as (re, im) pairs.
  FftBuffer make_input() const;
  FftBuffer make_output() const;

  // Transforms input into output; the input is left unchanged.
  void execute(double* input, double* output) const;

 private:
  FftPlan(std::size_t size, void* plan) : size_(size), plan_(plan) {}

  std::size_t size_;
  void* plan_;  // fftw_plan; null for 0 points, whose one bin is 0
};

}  // namespace vellora
