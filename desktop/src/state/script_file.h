// One script as one JSON file in the scripts folder, named "{id}.json".
//
// File form (pretty, no final line break):
//   {
//     "id": "…",
//     "title": "…",
//     "body": "…",
//     "updated_ms": 1734567890123
//   }
// display_title and word_count are never stored.
//
// Thread safety: any thread. Writes end with one rename, so a reader on
// another thread sees the old or the new file, never a partial one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "base/result.h"
#include "state/app_paths.h"
#include "state/script.h"

namespace vellora {

// The script's file, after the id rule (Invalid for a bad id).
Result<std::filesystem::path> script_path(const AppPaths& paths, std::string_view id);

// The four stored fields in the file form.
std::string script_file_text(const Script& script);

// Reads a record from JSON text: an object with "id", "title", "body" and
// "updated_ms" in any order (other members skipped), or an array of these
// four. Invalid with the reader's text, e.g.
// "missing field `updated_ms` at line 4 column 1".
Result<Script> parse_script_text(std::string_view text);

// Writes through "{id}.json.tmp" and one rename; returns the script as
// written, summarized. Invalid for a bad id, Io when writing fails.
Result<Script> write_script(const AppPaths& paths, const Script& script);

// The stored script (summarized, with the id stored in the file), nullopt
// when the file does not exist, Io when it cannot be read, Invalid when it
// is not a valid record.
Result<std::optional<Script>> read_script_file(const std::filesystem::path& path);

// The same for the file `name` in the open folder `folder` (a descriptor).
Result<std::optional<Script>> read_script_file_at(int folder, const char* name);

}  // namespace vellora
