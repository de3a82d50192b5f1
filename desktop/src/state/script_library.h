// The script library: the bodies of the script commands over the scripts
// folder. Every script returned is summarized.
//
// Thread safety: no lock is taken. The commands run them one at a time on
// the main thread; load_script may run at the same time on another thread
// (voice preparation), which is safe because every write ends with one
// rename.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "base/result.h"
#include "state/app_paths.h"
#include "state/script.h"

namespace vellora {

// Every readable script, newest first (equal times by id, byte by byte).
// Entries that are not "{stem}.json" files holding a valid record are
// skipped without a message. Io only when the folder cannot be opened.
Result<std::vector<Script>> list_scripts(const AppPaths& paths);

// Invalid (bad id), NotFound (no file; the id asked for), Io or Invalid.
Result<Script> load_script(const AppPaths& paths, std::string_view id);

// A new empty script, stored.
Result<Script> new_script(const AppPaths& paths);

// Replaces title and body of an existing script and stamps it now.
// NotFound when its file is gone; the script is not re-created.
Result<Script> update_script(const AppPaths& paths, std::string_view id, std::string title,
                             std::string body);

// Removes the script's recordings folder, then its file. Missing ones are
// fine; any other failure is Io and stops there.
Result<void> remove_script(const AppPaths& paths, std::string_view id);

// Stores an imported text as a new script. `name` is the imported file's
// name (the last part of its path). NothingToImport when no text is left.
Result<Script> import_script(const AppPaths& paths, std::string_view text,
                             std::optional<std::string_view> name);

// The clean-up of imported text: no leading byte-order mark, line feeds
// only, no trailing whitespace on any line, no line feeds at either end.
std::string clean_imported_text(std::string_view text);

// The title an imported file's name gives: the last path part without its
// extension, trimmed; empty when nothing is left.
std::string title_from_file_name(std::string_view name);

// Whether a folder entry's name can be a script file: a non-empty stem and
// exactly "json" after the last dot.
bool is_script_file_name(std::string_view name);

}  // namespace vellora
