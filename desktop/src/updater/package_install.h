// Unpacking an update package and swapping it in for the installed folder.
//
// The package is a .tar.gz holding one folder (the application folder).
// Entries with absolute paths, ".." components, a path through a link, links
// that leave the folder, or of any kind but files, folders and links are
// refused, and nothing of such a package is kept.
//
// Thread safety: any thread; two installs into the same folder must not run
// at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.h"
#include "updater/update_error.h"

namespace vellora::updater {

// The most a package may unpack to, in bytes of file content: twice the
// largest package the updater downloads, room for content that compresses
// well, while a signed but broken package cannot fill the disk.
inline constexpr uint64_t kMaxUnpackedBytes = uint64_t{1} << 30;

// Unpacks `bytes` into the empty folder `into`; gives the package's one
// top-level folder inside it. Fails as soon as the files' content passes
// `max_unpacked_bytes`.
Result<std::filesystem::path, UpdateError> extract_package(
    std::span<const uint8_t> bytes, const std::filesystem::path& into,
    uint64_t max_unpacked_bytes = kMaxUnpackedBytes);

// Puts `replacement` in the place of `installed` and `installed` in the place
// of `replacement`, atomically where the file system allows it, otherwise by
// two renames that are undone when the second fails.
Result<void, UpdateError> swap_folders(const std::filesystem::path& installed,
                                       const std::filesystem::path& replacement);

}  // namespace vellora::updater
