// The application handle over the desktop layer (platform/shell).
//
// It holds only a copy of the shell's handle, so one is made wherever the
// shell calls in (set-up, commands, window and menu events) and copies are
// cheap; clone() gives one for threads and tasks.
//
// Thread safety: as AppHandle.
#pragma once

#include "app/app_events.h"
#include "app/app_handle.h"
#include "app/invocation.h"
#include "platform/shell/app.h"

namespace vellora::app {

class ShellAppHandle : public AppHandle {
 public:
  explicit ShellAppHandle(shell::AppHandle app) : app_(std::move(app)) {}

  void emit_all(std::string_view event, std::string payload_json) override;
  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override;

  bool has_window(std::string_view label) override;
  FrameworkResult<void> show_window(std::string_view label) override;
  FrameworkResult<void> hide_window(std::string_view label) override;
  FrameworkResult<void> focus_window(std::string_view label) override;
  FrameworkResult<void> set_window_position(std::string_view label,
                                            LogicalPosition position) override;
  FrameworkResult<PhysicalSize> window_outer_size(std::string_view label) override;
  FrameworkResult<std::optional<MonitorInfo>> primary_monitor(std::string_view label) override;

  FrameworkResult<std::filesystem::path> data_dir() override;
  FrameworkResult<std::filesystem::path> config_dir() override;
  FrameworkResult<std::filesystem::path> resource_dir() override;
  FrameworkResult<std::filesystem::path> executable_path() override;

  void manage_state(std::shared_ptr<AppState> state) override;
  AppState* state() override;
  std::shared_ptr<AppState> state_share() override;

  FrameworkResult<void> set_app_menu(const MenuBar& menu) override;
  void on_menu_event(MenuHandler handler) override;

  void show_message_dialog(std::string_view title, std::string_view text) override;

  updater::UpdaterConfig updater_config() override;

  void spawn(std::function<void()> task) override;
  void spawn_blocking(std::function<void()> job) override;
  std::shared_ptr<AppHandle> clone() override;
  void exit(int code) override;
  void restart() override;

  shell::AppHandle& shell() { return app_; }

 private:
  shell::AppHandle app_;
};

// The shell's menu description of the application menu.
shell::Menu to_shell_menu(const MenuBar& menu);

// The shell's hooks, served by the application's handlers.
bool dispatch_shell_invoke(shell::AppHandle& app, shell::Invocation& call);
void handle_shell_window_event(shell::AppHandle& app, shell::Window& window,
                               shell::WindowEvent& event);

}  // namespace vellora::app
