// The update check: asks the service for a newer version, downloads and
// verifies it and keeps it in the pending-update slot. The background check
// only logs; the interactive one (the menu's "Check for Updates…") also tells
// the user in a dialog.
//
// Thread safety: runs on any thread but the main thread (it blocks on the
// network); several checks may run at once and meet only in the slot.
#pragma once

#include <memory>
#include <string>

#include "updater/update_host.h"

namespace vellora::updater {

// Runs one check to its end. Every failure ends in a log line and, when
// `interactive`, a dialog.
void check_for_updates(UpdateHost& host, bool interactive);

// A dialog titled "Vellora" with `text`; returns at once.
void show_update_message(UpdateHost& host, std::string text);

// Body of the task the "check-updates" menu item spawns: an interactive check,
// then the handle is released.
void poll_menu_update_check(std::shared_ptr<UpdateHost> host);

}  // namespace vellora::updater
