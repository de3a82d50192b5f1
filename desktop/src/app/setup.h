// The set-up hook: runs once on the main thread when the event loop is ready,
// after the windows of the configuration exist. Any error it returns is fatal
// ("Failed to setup app: {}"); nothing done before the failure is undone.
#pragma once

#include <string>

#include "app/app_handle.h"
#include "base/result.h"

namespace vellora::app {

struct SetupError {
  std::string message;
};

// Creates <data>/recordings and the data paths, builds and registers the
// AppState, gives the overlay its default place when the window-state file
// does not hold it, installs the menu with on_menu_event, and starts the
// background update thread.
Result<void, SetupError> setup_app(AppHandle& app);

}  // namespace vellora::app
