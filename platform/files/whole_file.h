// Reading a whole regular file into memory.
//
// The file is opened without blocking, so that a pipe put in its place cannot
// stall the reader, and anything but a regular file is refused: a device
// could never end. A size limit is checked before anything is read.
//
// Thread safety: any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "base/result.h"

namespace vellora::files {

inline constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

using ReadResult = Result<std::optional<std::string>, std::error_code>;

// The file's bytes; nullopt when it does not exist. Fails with the system's
// error, with EISDIR for a folder, EINVAL for anything else but a regular
// file (or a path holding a NUL, which the system would cut short) and EFBIG
// for a file of more than `max_bytes` bytes.
ReadResult read_whole_file(const std::filesystem::path& path, size_t max_bytes = kNoLimit);

// The same for `name` in the open folder `folder` (a descriptor, or
// AT_FDCWD), which spares a lookup of the folder for every file of a listing.
ReadResult read_whole_file_at(int folder, const char* name, size_t max_bytes = kNoLimit);

}  // namespace vellora::files
