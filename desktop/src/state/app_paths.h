// Where the script library and the appearance settings live in the per-user
// data folder.
//
// Built once at start-up and shared by reference counting; it never changes
// afterwards, so any thread may read it without a lock. The paths are freed
// with the last reference.
#pragma once

#include <filesystem>
#include <memory>

#include "base/app_error.h"
#include "base/result.h"

namespace vellora {

struct AppPaths {
  std::filesystem::path scripts_dir;      // <data>/scripts: one file per script
  std::filesystem::path recordings_dir;   // as given: one sub-folder per script id
  std::filesystem::path appearance_file;  // <data>/appearance.json
};

// Builds the three paths, then creates scripts_dir and after it
// recordings_dir with every missing parent (mode 0777 before the umask).
// Existing folders are fine. Fails with Io when a folder cannot be made; a
// folder made before the failure stays.
Result<std::shared_ptr<const AppPaths>> init_app_paths(const std::filesystem::path& data_dir,
                                                       const std::filesystem::path& recordings_dir);

}  // namespace vellora
