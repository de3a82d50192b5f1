// The process-wide ONNX Runtime environment.
//
// One environment serves every session of the process. The first caller of
// shared() creates it under a process-wide lock; later callers get the same
// one. It is never released: sessions may be dropped at any time up to the
// end of the process and must not outlive it.
//
// Thread safety: shared() may be called from any thread at any time.
#pragma once

#include "base/result.h"
#include "platform/ort/ort_error.h"

struct OrtEnv;

namespace vellora::ort {

class Environment {
 public:
  // The environment, created on first use with the runtime's default log
  // name and warning-level logging, telemetry off. A failed creation is
  // returned and tried again by the next call.
  static Result<const Environment*, Error> shared();

  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  OrtEnv* get() const { return env_; }

 private:
  explicit Environment(OrtEnv* env) : env_(env) {}
  ~Environment() = default;

  OrtEnv* env_;
};

}  // namespace vellora::ort
