// Installing the waiting update: on the user's "Restart" (update_restart) or
// when the application exits (handle_run_event).
//
// Thread safety: both commands and handle_run_event run on the main thread;
// the slot is locked only to take the update out.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "updater/update_host.h"

namespace vellora::updater {

// The run events the updater tells apart; the shell maps its own onto these.
enum class RunEvent { Exit, Other };

// Written into the folder that holds the bundle to learn whether it is
// writable, and removed again at once.
inline constexpr std::string_view kProbeFileName = ".vellora-update-probe";

// The `update_ready` command: the waiting update's version, or none (null).
std::optional<std::string> update_ready();

// The `update_restart` command. Fails with "No update is waiting." or
// "Couldn't install the update."; on success the process is replaced and the
// call never returns (it returns ok only when the host's restart returns).
Result<void, std::string> update_restart(UpdateHost& host);

// The run-event handler: on the exit event installs a waiting update when the
// folder that holds the bundle is writable; every other event is ignored.
void handle_run_event(UpdateHost& host, RunEvent event);

// The folder `levels` steps up from `executable`; none when a level is missing.
// The bundle is 2 levels up (bin, bundle), the folder that holds it 3.
std::optional<std::filesystem::path> folder_above(const std::filesystem::path& executable,
                                                  int levels);

}  // namespace vellora::updater
