// The automatic-check setting, stored in "updates.json" in the data folder.
//
// Written form: {"auto_check":true} or {"auto_check":false}, compact, straight
// onto the file. Anything that cannot be read counts as on.
//
// Thread safety: auto_check_enabled may run on any thread; the toggle runs on
// the main thread. No lock guards the file: a read that meets a rewrite sees
// a partial record, which counts as on.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "updater/update_host.h"

namespace vellora::updater {

// The data folder joined with "updates.json"; none when the folder does not
// resolve.
std::optional<std::filesystem::path> update_settings_path(UpdateHost& host);

// The stored `auto_check` of `text`; none when the text is not a valid record
// or does not hold `auto_check`.
std::optional<bool> parse_auto_check(std::string_view text);

// The stored setting; true whenever it cannot be read.
bool auto_check_enabled(UpdateHost& host);

// The "auto-updates" menu item: stores the negation of the current setting
// and logs "automatic update checks on/off".
void toggle_auto_check(UpdateHost& host);

}  // namespace vellora::updater
