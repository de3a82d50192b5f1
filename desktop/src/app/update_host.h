// The updater's view of the application (updater/update_host.h) over an
// AppHandle.
//
// The data folder, the executable's path and the update settings are read
// once, when the host is made, so the update thread and the menu's check task
// never ask the handle for them.
//
// Thread safety: make_update_host runs on the main thread; the host it gives
// may then be used from any thread.
#pragma once

#include <memory>

#include "app/app_handle.h"
#include "updater/update_host.h"

namespace vellora::app {

std::shared_ptr<updater::UpdateHost> make_update_host(AppHandle& app);

}  // namespace vellora::app
