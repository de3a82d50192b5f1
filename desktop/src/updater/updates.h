// Everything the shell calls of the updater:
//
//   set-up:        start_update_thread(host)           (last step of set-up)
//   menu:          auto_check_enabled(host)            (initial check mark)
//                  toggle_auto_check(host)             ("auto-updates")
//                  poll_menu_update_check(host)        ("check-updates", as a task)
//   commands:      update_ready()                      (optional text)
//                  update_restart(host)                (error text)
//   run events:    handle_run_event(host, RunEvent::Exit)
#pragma once

#include "updater/pending_update.h"
#include "updater/update_check.h"
#include "updater/update_host.h"
#include "updater/update_install.h"
#include "updater/update_schedule.h"
#include "updater/update_settings.h"
