/*
 * Turns a real-time clock reading into epoch milliseconds, clamping at both ends.
 */
#include "state/clock.h"

#include <limits>

namespace vellora {

int64_t epoch_ms(const timespec& time) {
  if (time.tv_sec < 0) return 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const int64_t seconds = static_cast<int64_t>(time.tv_sec);
  const int64_t millis_of_second = static_cast<int64_t>(time.tv_nsec) / 1'000'000;
  // Tested by division before multiplying, because the product itself could overflow, which is
  // undefined for signed integers.
  if (seconds > (kMax - millis_of_second) / 1000) return kMax;
  return seconds * 1000 + millis_of_second;
}

int64_t now_ms() {
  timespec time{};
  clock_gettime(CLOCK_REALTIME, &time);
  return epoch_ms(time);
}

}  // namespace vellora
