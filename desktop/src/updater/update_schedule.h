// The background update thread: a check 30 s after set-up, then one every six
// hours while automatic checks are on. The setting is read before each pass.
//
// Thread safety: start_update_thread may be called from any thread, once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "updater/update_host.h"

namespace vellora::updater {

inline constexpr std::chrono::seconds kUpdateFirstDelay{30};
inline constexpr std::chrono::seconds kUpdateInterval{21600};

// Sleeps for the given time; returns false to end the schedule (tests only:
// the thread's own sleep always returns true).
using ScheduleSleep = std::function<bool(std::chrono::seconds)>;

// Sleeps kUpdateFirstDelay, then forever: a background check when automatic
// checks are on, then sleeps kUpdateInterval.
void run_update_schedule(UpdateHost& host, const ScheduleSleep& sleep);

// Body of the update thread; never returns.
[[noreturn]] void update_thread_entry(std::shared_ptr<UpdateHost> host);

// Starts the update thread, detached; it ends with the process.
void start_update_thread(std::shared_ptr<UpdateHost> host);

}  // namespace vellora::updater
