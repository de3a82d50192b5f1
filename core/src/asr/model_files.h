// Entries of a speech-model folder: their paths and their text.
//
// Thread safety: pure functions over the file system; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/app_error.h"

namespace vellora {

// The folder joined with the entry name; a "/" is put between them unless
// the folder ends with one.
std::string join_model_path(std::string_view folder, std::string_view name);

// Speech "The speech model is missing {name}."
AppError missing_model_entry(std::string_view name);

// The whole entry as UTF-8 text. A missing or unreadable file, or one that is
// not valid UTF-8, gives the missing-entry error naming the entry.
Result<std::string> read_model_file(std::string_view folder, std::string_view name);

}  // namespace vellora
