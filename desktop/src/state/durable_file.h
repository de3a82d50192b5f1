// Whole-file writes for the stored records (platform/files reads them).
//
// A write goes to a temporary file beside the target, which is flushed to
// the disk and then moved onto the target with one rename; the folder is
// flushed after the rename. Readers therefore see the old or the new
// complete file, also after a crash or a power loss.
//
// Thread safety: any thread; two writers of the same temporary file at once
// are not supported (the commands that write run one at a time).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "base/result.h"

namespace vellora {

// `path` with its extension replaced by "json.tmp": "x.json" -> "x.json.tmp".
std::filesystem::path temporary_path_for(const std::filesystem::path& path);

// Writes `bytes` to `temporary` (created, or emptied), makes it durable, and
// renames it onto `target`. Fails with Io; the temporary file may stay behind.
Result<void> replace_file_durably(const std::filesystem::path& temporary,
                                  const std::filesystem::path& target, std::string_view bytes);

}  // namespace vellora
