// Running the new executable in place of the process.
//
// Thread safety: main thread; nothing else should be running a task that
// must finish, as the process image is replaced at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace vellora::updater {

// Marks every descriptor above standard error close-on-exec and replaces the
// process with `executable` (no arguments). Returns only on failure.
Result<void, std::string> restart_process(const std::filesystem::path& executable);

// The target of /proc/self/exe; none when it cannot be read.
std::optional<std::filesystem::path> running_executable();

}  // namespace vellora::updater
