// Everything the shell calls of the updater:
//
//   set-up:      start_update_thread(host)          last step of set-up
//   menu:        auto_check_enabled(*host)          initial mark of "auto-updates"
//                toggle_auto_check(*host)           "auto-updates" chosen
//                spawn a task running
//                poll_menu_update_check(host)       "check-updates" chosen
//   commands:    update_ready()                     optional text (null when none)
//                update_restart(*host)              error text; no answer on success
//   run events:  handle_run_event(*host, RunEvent::Exit) when the loop has ended
//
// `host` is a std::shared_ptr<UpdateHost> the shell implements over its
// application handle (update_host.h):
//   data_dir         the path resolver's data folder, none on error
//   show_message     the dialog service: title "Vellora", informational, OK
//   events           emit_all to every window
//   updater_config   endpoint and key of the built-in configuration, the
//                    product version, default limits
//   executable_path  the executable's path as found at start-up
//   restart          runs `executable` again (the default execs it); the
//                    path is the one from before the install
#pragma once

#include "updater/pending_update.h"
#include "updater/update_check.h"
#include "updater/update_host.h"
#include "updater/update_install.h"
#include "updater/update_schedule.h"
#include "updater/update_settings.h"
