// Start-up: configures the desktop layer, builds the application from the
// built-in configuration and runs its event loop on the calling (main)
// thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/shell/app.h"
#include "platform/shell/config.h"

namespace vellora::app {

inline constexpr size_t kContextThreadStack = 8388608;  // bytes (8 MiB)

// Runs `build` on a new thread with an 8 MiB stack and waits for it. The
// process ends when the thread cannot be made ("unable to create thread with
// 8MiB stack") or the build throws (a line on standard error, status 101).
shell::Context build_context_on_large_stack(const std::function<shell::Context()>& build);

// What tests change about start-up; the application uses the defaults.
struct StartOptions {
  // The folders of the process (XDG variables, HOME, /proc/self/exe) when absent.
  std::optional<shell::PathEnvironment> paths;
  // The system's default handler when empty.
  std::function<void(const std::string& uri)> open_link;
};

// Registers the services in their order (logging, dialogs, link opener,
// updater, window state) and the hooks: set-up, window events, commands and
// page log records.
void configure_builder(shell::Builder& builder, const StartOptions& options);

// Services in order: logging, dialogs, link opener, updater, window state;
// then the set-up hook, the window-event handler and the command handler.
// Returns the event loop's exit code, or 0 after logging
// "Vellora failed to start: {}" when the application cannot be built.
int run();

}  // namespace vellora::app
