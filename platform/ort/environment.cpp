#include "platform/ort/environment.h"

#include <mutex>

#include "platform/ort/ort_api.h"

namespace vellora::ort {

Result<const Environment*, Error> Environment::shared() {
  static std::mutex lock;
  static Environment* environment = nullptr;

  std::lock_guard guard(lock);
  if (environment != nullptr) return environment;

  auto table = TRY(api());
  const Api& a = *table;
  OrtEnv* env = nullptr;
  if (auto made = take_status(a, a.CreateEnv(kLoggingLevelWarning, "default", &env)); !made) {
    return made.error();
  }
  // Telemetry is only a preference: an environment without it still works.
  (void)take_status(a, a.DisableTelemetryEvents(env));
  // Deliberately kept until the process ends (see the header).
  environment = new Environment(env);
  return environment;
}

}  // namespace vellora::ort
