// The application as the updater sees it: folders, dialogs, events, the
// running executable and restarting. The shell implements it over the
// desktop layer; tests implement it with records of what was asked.
//
// Thread safety: every member but restart may be called from any thread
// (the update thread, a menu task, the main thread). restart is called on the
// main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "state/event_sink.h"
#include "updater/updater_config.h"

namespace vellora::updater {

class UpdateHost {
 public:
  virtual ~UpdateHost() = default;

  // The per-user data folder from the path resolver; none when it cannot be
  // resolved.
  virtual std::optional<std::filesystem::path> data_dir() = 0;

  // Shows an informational message dialog titled "Vellora" with `text` and a
  // single OK button. Hands the dialog to the main thread and returns at once;
  // the answer is ignored and a failure to show it is dropped.
  virtual void show_message(std::string text) = 0;

  // Where "changed" goes.
  virtual EventSink& events() = 0;

  // The updater service's settings: endpoint and key of the built-in
  // configuration, the running version, default limits.
  virtual UpdaterConfig updater_config() = 0;

  // Path of the running executable; none when it cannot be had.
  // Default: the target of /proc/self/exe.
  virtual std::optional<std::filesystem::path> executable_path();

  // Replaces the process with `executable`. The path is taken before the
  // install and names the new version's file; /proc/self/exe would still name
  // the replaced one. Returns only when that failed, with the reason.
  // Default: restart_process (updater/restart.h).
  virtual Result<void, std::string> restart(const std::filesystem::path& executable);
};

}  // namespace vellora::updater
