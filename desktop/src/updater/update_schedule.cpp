#include "updater/update_schedule.h"

#include <system_error>
#include <thread>

#include "log/log.h"
#include "updater/update_check.h"
#include "updater/update_settings.h"

namespace vellora::updater {

void run_update_schedule(UpdateHost& host, const ScheduleSleep& sleep) {
  if (!sleep(kUpdateFirstDelay)) return;
  while (true) {
    if (auto_check_enabled(host)) check_for_updates(host, false);
    if (!sleep(kUpdateInterval)) return;
  }
}

void update_thread_entry(std::shared_ptr<UpdateHost> host) {
  // sleep_for resumes after a signal for the time that remains.
  run_update_schedule(*host, [](std::chrono::seconds wait) {
    std::this_thread::sleep_for(wait);
    return true;
  });
  // The schedule above never ends; this only satisfies [[noreturn]].
  while (true) std::this_thread::sleep_for(kUpdateInterval);
}

void start_update_thread(std::shared_ptr<UpdateHost> host) {
  try {
    std::thread([host = std::move(host)]() mutable {
      try {
        update_thread_entry(std::move(host));
      } catch (...) {
        // A thread body never lets an exception out; the checks stop.
      }
    }).detach();
  } catch (const std::system_error& error) {
    log::logger(log::Target::Updater).warn("couldn't start the update thread: {}", error.what());
  }
}

}  // namespace vellora::updater
