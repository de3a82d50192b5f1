#include "mel/fft_plan.h"

#include <fftw3.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace vellora {
namespace {

// FFTW keeps its planner state in globals: every planning and destroying call
// in the process goes through this lock.
std::mutex& planner_mutex() {
  static std::mutex mutex;
  return mutex;
}

FftBuffer allocate(std::size_t doubles) {
  // fftw_malloc(0) may return null; one element keeps the buffer valid.
  auto* data = static_cast<double*>(fftw_malloc(sizeof(double) * (doubles == 0 ? 1 : doubles)));
  if (data == nullptr) throw std::bad_alloc();
  return FftBuffer(data);
}

}  // namespace

void FftwDeleter::operator()(double* data) const {
  fftw_free(data);
}

Result<std::unique_ptr<FftPlan>, std::string> FftPlan::create(std::size_t n) {
  if (n == 0) return std::unique_ptr<FftPlan>(new FftPlan(0, nullptr));
  if (n > static_cast<std::size_t>(INT_MAX) || n / 2 + 1 > SIZE_MAX / (2 * sizeof(double))) {
    return fail(std::string("is too large for the FFT"));
  }
  FftBuffer input = allocate(n);
  FftBuffer output = allocate(2 * (n / 2 + 1));
  fftw_plan plan = nullptr;
  {
    std::lock_guard lock(planner_mutex());
    // Estimated plans are chosen without timing runs, so every load of the
    // same model gets the same algorithm and the same rounding.
    plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), input.get(),
                                reinterpret_cast<fftw_complex*>(output.get()), FFTW_ESTIMATE);
  }
  if (plan == nullptr) return fail(std::string("cannot be planned"));
  return std::unique_ptr<FftPlan>(new FftPlan(n, plan));
}

FftPlan::~FftPlan() {
  if (plan_ == nullptr) return;
  std::lock_guard lock(planner_mutex());
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
}

FftBuffer FftPlan::make_input() const {
  return allocate(size_);
}

FftBuffer FftPlan::make_output() const {
  return allocate(2 * bins());
}

void FftPlan::execute(double* input, double* output) const {
  if (plan_ == nullptr) {
    output[0] = 0.0;
    output[1] = 0.0;
    return;
  }
  fftw_execute_dft_r2c(static_cast<fftw_plan>(plan_), input,
                       reinterpret_cast<fftw_complex*>(output));
}

}  // namespace vellora
