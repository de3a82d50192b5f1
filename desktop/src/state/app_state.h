// The one process-wide state record. Start-up builds it once after the data
// paths, registers it with the framework, and every command and background
// thread reaches it for the life of the process; it is never replaced.
//
// Thread safety: commands (main thread), the listening thread and the voice
// preparation task use it at the same time. Each field that changes has its
// own lock, which guards that field only; take only the lock of the field you
// use. generation needs no lock. model_dir and paths never change.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "pacer/pacer_map.h"
#include "state/app_paths.h"
#include "state/guarded.h"
#include "voice/voice_control.h"

namespace vellora {

struct AppState {
  AppState(std::filesystem::path model_dir_in, std::shared_ptr<const AppPaths> paths_in)
      : model_dir(std::move(model_dir_in)), paths(std::move(paths_in)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // The speech-model folder: <resources>/models/eng1.
  const std::filesystem::path model_dir;

  // Commands borrow it for the length of one call.
  const std::shared_ptr<const AppPaths> paths;

  // Number of the current listening run; starts at 0 and wraps at 2^32.
  // Every operation on it is sequentially consistent.
  std::atomic<uint32_t> generation{0};

  // One scroll pacer per window label; locks the map, then the pacer.
  PacerMap pacers;

  // Id of the script shown in the overlay window, exactly as the page sent it.
  Guarded<std::optional<std::string>> overlay_script_id;

  // The voice status, prepared recogniser and listener behind one mutex.
  // Last, so that it goes first: a listening run still going stops while
  // the fields it reads are alive.
  Guarded<VoiceControl> voice_control;
};

}  // namespace vellora
