// The current time stamp of scripts.
//
// Thread safety: any thread.
#pragma once

#include <cstdint>
#include <ctime>

namespace vellora {

// The real-time clock in whole milliseconds since the Unix epoch.
int64_t now_ms();

// Whole milliseconds since the epoch of a real-time clock reading: 0 before
// the epoch, 9223372036854775807 beyond the signed 64-bit range.
int64_t epoch_ms(const timespec& time);

}  // namespace vellora
