// What the commands, the handlers and start-up need of the desktop framework.
//
// The shell adapter (shell_app_handle.h) implements it over platform/shell;
// command tests use a recording handle instead, so that the whole command
// surface runs without GTK.
//
// Windows are addressed by label ("main", "overlay"). Window operations on a
// label that names no window fail with the framework's error text.
//
// Thread safety: emit_all/emit_to, state(), show_message_dialog(), spawn(),
// spawn_blocking() and clone() may be called from any thread; everything else
// only on the main thread, where commands, menu and window events run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/menu_model.h"
#include "base/result.h"
#include "state/event_sink.h"
#include "updater/updater_config.h"

namespace vellora {
struct AppState;
}

namespace vellora::app {

// A monitor as the framework reports it.
struct MonitorInfo {
  int32_t x = 0;        // physical px, position of the top-left corner
  int32_t y = 0;        // physical px
  uint32_t width = 0;   // physical px
  uint32_t height = 0;  // physical px
  double scale_factor = 1.0;
};

struct PhysicalSize {
  uint32_t width = 0;   // physical px
  uint32_t height = 0;  // physical px
};

struct LogicalPosition {
  double x = 0.0;  // logical px
  double y = 0.0;  // logical px

  bool operator==(const LogicalPosition&) const = default;
};

// A framework failure: the framework's text, e.g.
// "runtime error: the event loop has been closed".
struct FrameworkError {
  std::string message;
};

template <typename T>
using FrameworkResult = Result<T, FrameworkError>;

class AppHandle : public EventSink {
 public:
  using MenuHandler = std::function<void(AppHandle& app, std::string_view item_id)>;

  // --- windows by label ---
  virtual bool has_window(std::string_view label) = 0;
  virtual FrameworkResult<void> show_window(std::string_view label) = 0;
  virtual FrameworkResult<void> hide_window(std::string_view label) = 0;
  virtual FrameworkResult<void> focus_window(std::string_view label) = 0;
  virtual FrameworkResult<void> set_window_position(std::string_view label,
                                                    LogicalPosition position) = 0;
  virtual FrameworkResult<PhysicalSize> window_outer_size(std::string_view label) = 0;
  // The primary monitor as seen from the window; nullopt when there is none.
  virtual FrameworkResult<std::optional<MonitorInfo>> primary_monitor(std::string_view label) = 0;

  // --- path resolver ---
  virtual FrameworkResult<std::filesystem::path> data_dir() = 0;
  virtual FrameworkResult<std::filesystem::path> config_dir() = 0;
  virtual FrameworkResult<std::filesystem::path> resource_dir() = 0;
  virtual FrameworkResult<std::filesystem::path> executable_path() = 0;

  // --- state store ---
  // Registers the application state once; it lives until the process ends.
  virtual void manage_state(std::shared_ptr<AppState> state) = 0;
  // The registered state, or nullptr before set-up registered it.
  virtual AppState* state() = 0;
  // A share of the registered state, for work that may still run while the
  // application ends (the store drops its own share then). Handles whose
  // state outlives every task may give nullptr.
  virtual std::shared_ptr<AppState> state_share() { return nullptr; }

  // --- menu ---
  // Installs `menu` as the application's menu bar.
  virtual FrameworkResult<void> set_app_menu(const MenuBar& menu) = 0;
  // Registers the handler for the menu events of the whole application.
  virtual void on_menu_event(MenuHandler handler) = 0;

  // --- dialogs ---
  // An informational message dialog with one OK button, shown on the main
  // thread; returns at once and ignores the answer.
  virtual void show_message_dialog(std::string_view title, std::string_view text) = 0;

  // --- updater ---
  // Endpoint and key of the built-in configuration and the product version;
  // empty where there is no configuration (checks then fail at set-up).
  virtual updater::UpdaterConfig updater_config() { return {}; }

  // --- tasks and life cycle ---
  // Runs `task` on the asynchronous run time without waiting for it.
  virtual void spawn(std::function<void()> task) = 0;
  // Runs `job` on the run time's blocking-task pool without waiting for it.
  // Without a pool of its own a handle gives the job a thread of its own.
  virtual void spawn_blocking(std::function<void()> job) { std::thread(std::move(job)).detach(); }
  // Another reference to this handle, for threads and tasks.
  virtual std::shared_ptr<AppHandle> clone() = 0;
  // Ends the event loop; the exit run event follows.
  virtual void exit(int code) = 0;
  // Ends the process and starts the executable again; in the application it
  // does not return.
  virtual void restart() = 0;
};

}  // namespace vellora::app
