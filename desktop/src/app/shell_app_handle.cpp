/*
 * Connects the application and the shell in both directions. Outward, ShellAppHandle forwards
 * calls to its shell handle, finds windows by label, and turns shell types and errors into the
 * application's own. Inward, the two hooks at the end wrap the shell's handle in a ShellAppHandle
 * for the length of one call, translate the invocation or window event, and carry the outcome back
 * to the shell.
 */
#include "app/shell_app_handle.h"

#include "app/commands.h"
#include "state/app_state.h"

namespace vellora::app {
namespace {

FrameworkError framework_error(const shell::Error& error) {
  return {error.message};
}

// Returned before the shell is asked to act on a window; the label in the text tells which window
// was meant.
FrameworkError no_window(std::string_view label) {
  return {"window `" + std::string(label) + "` not found"};
}

// Keeps only the message of an error. On success the value is moved out of the by-value parameter,
// so a path is not copied on its way through.
template <typename T>
FrameworkResult<T> convert(Result<T, shell::Error> result) {
  if (!result) return framework_error(result.error());
  return std::move(result).value();
}

// A Result<void> has no value for the template above to move out. Overload resolution prefers this
// non-template for it and returns an empty success.
FrameworkResult<void> convert(Result<void, shell::Error> result) {
  if (!result) return framework_error(result.error());
  return {};
}

shell::StandardItem to_shell(StandardItem item) {
  switch (item) {
    case StandardItem::About: return shell::StandardItem::About;
    case StandardItem::Undo: return shell::StandardItem::Undo;
    case StandardItem::Redo: return shell::StandardItem::Redo;
    case StandardItem::Cut: return shell::StandardItem::Cut;
    case StandardItem::Copy: return shell::StandardItem::Copy;
    case StandardItem::Paste: return shell::StandardItem::Paste;
    case StandardItem::SelectAll: return shell::StandardItem::SelectAll;
    case StandardItem::Minimize: return shell::StandardItem::Minimize;
    case StandardItem::Zoom: return shell::StandardItem::Zoom;
    case StandardItem::CloseWindow: return shell::StandardItem::CloseWindow;
  }
  // No enumerator reaches this line; it gives an out-of-range value a defined result. The switch
  // has no default, so compilers can warn when a new StandardItem lacks a case.
  return shell::StandardItem::About;
}

}  // namespace

void ShellAppHandle::emit_all(std::string_view event, std::string payload_json) {
  app_.emit_all(event, std::move(payload_json));
}

void ShellAppHandle::emit_to(std::string_view label, std::string_view event,
                             std::string payload_json) {
  app_.emit_to(label, event, std::move(payload_json));
}

bool ShellAppHandle::has_window(std::string_view label) {
  return app_.get_window(label).has_value();
}

FrameworkResult<void> ShellAppHandle::show_window(std::string_view label) {
  auto window = app_.get_window(label);
  if (!window) return no_window(label);
  return convert(window->show());
}

FrameworkResult<void> ShellAppHandle::hide_window(std::string_view label) {
  auto window = app_.get_window(label);
  if (!window) return no_window(label);
  return convert(window->hide());
}

FrameworkResult<void> ShellAppHandle::focus_window(std::string_view label) {
  auto window = app_.get_window(label);
  if (!window) return no_window(label);
  return convert(window->set_focus());
}

// The position is in logical units and is passed on unscaled, while window_outer_size answers in
// physical pixels. A caller that mixes the two must divide by the scale factor first: 1280
// physical pixels at scale 2 are 640 logical units.
FrameworkResult<void> ShellAppHandle::set_window_position(std::string_view label,
                                                          LogicalPosition position) {
  auto window = app_.get_window(label);
  if (!window) return no_window(label);
  return convert(window->set_position({position.x, position.y}));
}

FrameworkResult<PhysicalSize> ShellAppHandle::window_outer_size(std::string_view label) {
  auto window = app_.get_window(label);
  if (!window) return no_window(label);
  auto size = window->outer_size();
  if (!size) return framework_error(size.error());
  return PhysicalSize{size->width, size->height};
}

FrameworkResult<std::optional<MonitorInfo>> ShellAppHandle::primary_monitor(
    std::string_view label) {
  auto window = app_.get_window(label);
  if (!window) return no_window(label);
  auto monitor = window->primary_monitor();
  if (!monitor) return framework_error(monitor.error());
  // Having no primary monitor is a success with an empty optional, not an error, so callers must
  // test both the result and the optional inside it.
  if (!monitor->has_value()) return std::optional<MonitorInfo>();
  // The first star opens the result, the second the optional. The reference points into the local
  // monitor, so its fields are copied out before the return.
  const shell::Monitor& m = **monitor;
  return std::optional<MonitorInfo>(
      MonitorInfo{m.position.x, m.position.y, m.size.width, m.size.height, m.scale_factor});
}

FrameworkResult<std::filesystem::path> ShellAppHandle::data_dir() {
  return convert(app_.path().data_dir());
}

FrameworkResult<std::filesystem::path> ShellAppHandle::config_dir() {
  return convert(app_.path().config_dir());
}

FrameworkResult<std::filesystem::path> ShellAppHandle::resource_dir() {
  return convert(app_.path().resource_dir());
}

FrameworkResult<std::filesystem::path> ShellAppHandle::executable_path() {
  return convert(app_.path().executable());
}

void ShellAppHandle::manage_state(std::shared_ptr<AppState> state) {
  app_.state().manage<AppState>(std::move(state));
}

// Lends a pointer without a share in ownership; work that may outlast the event loop takes
// state_share instead, as voice_prepare does.
AppState* ShellAppHandle::state() {
  // The store keeps the state until the application ends.
  return app_.state().get<AppState>().get();
}

std::shared_ptr<AppState> ShellAppHandle::state_share() {
  return app_.state().get<AppState>();
}

FrameworkResult<void> ShellAppHandle::set_app_menu(const MenuBar& menu) {
  return convert(app_.set_menu(to_shell_menu(menu)));
}

void ShellAppHandle::on_menu_event(MenuHandler handler) {
  // The closure owns the handler because events arrive after this method has returned. Each event
  // gets a fresh handle on the stack, so a handler that needs it later must clone it, not keep the
  // reference.
  app_.on_menu_event([handler = std::move(handler)](shell::AppHandle& app, const std::string& id) {
    ShellAppHandle handle(app);
    handler(handle, id);
  });
}

void ShellAppHandle::show_message_dialog(std::string_view title, std::string_view text) {
  app_.show_message({std::string(title), std::string(text), shell::MessageKind::Info});
}

updater::UpdaterConfig ShellAppHandle::updater_config() {
  updater::UpdaterConfig config;
  config.endpoint = app_.config().updater.endpoint;
  config.public_key = app_.config().updater.public_key;
  config.ca_file = app_.config().updater.ca_file;
  config.current_version = app_.config().identity.version;
  return config;
}

void ShellAppHandle::spawn(std::function<void()> task) {
  app_.runtime().spawn(std::move(task));
}

void ShellAppHandle::spawn_blocking(std::function<void()> job) {
  // The job answers through its own promise; this future is not needed.
  (void)app_.runtime().spawn_blocking(std::move(job));
}

// The new handle has its own copy of the shell's handle, so it stays valid after the object it was
// cloned from, often a local of a hook, is gone.
std::shared_ptr<AppHandle> ShellAppHandle::clone() {
  return std::make_shared<ShellAppHandle>(app_);
}

void ShellAppHandle::exit(int code) {
  app_.exit(code);
}

void ShellAppHandle::restart() {
  app_.restart();
}

// Keeps submenus and items in their given order. Each kind passes on only some fields: a check
// item has its checked state but no accelerator, a standard item its role and text. Only normal
// and check items carry an id.
shell::Menu to_shell_menu(const MenuBar& menu) {
  shell::Menu out;
  for (const Submenu& submenu : menu.submenus) {
    shell::Submenu converted{submenu.title, {}};
    for (const MenuItem& item : submenu.items) {
      switch (item.kind) {
        case MenuItem::Kind::Normal:
          converted.items.push_back(
              shell::MenuItem::normal(item.id, item.text, item.enabled, item.accelerator));
          break;
        case MenuItem::Kind::Check:
          converted.items.push_back(
              shell::MenuItem::check(item.id, item.text, item.enabled, item.checked));
          break;
        case MenuItem::Kind::Standard:
          converted.items.push_back(
              shell::MenuItem::predefined(to_shell(item.standard), item.text));
          break;
        case MenuItem::Kind::Separator:
          converted.items.push_back(shell::MenuItem::separator());
          break;
      }
    }
    out.submenus.push_back(std::move(converted));
  }
  return out;
}

bool dispatch_shell_invoke(shell::AppHandle& app, shell::Invocation& call) {
  // Only a call the surface takes leaves the shell's invocation: an unknown
  // name keeps its responder, and the shell answers "Command {} not found".
  if (find_command(call.command) == nullptr) return false;

  // The shell's responder has been moved from after this, so the answer must come through here.
  // Holding it by shared_ptr lets the lambda below be copied, with every copy answering the same
  // call.
  auto responder = std::make_shared<shell::Responder>(std::move(call.responder));
  Invocation invocation;
  invocation.command = call.command;
  invocation.args = std::move(call.args);
  if (!call.label.empty()) invocation.window_label = call.label;
  invocation.responder = Responder([responder](Answer answer) {
    if (answer.ok) {
      responder->resolve(std::move(answer.json));
    } else {
      responder->reject_json(std::move(answer.json));
    }
  });
  ShellAppHandle handle(app);
  // The local handle ends with this return, so a command that answers later needs a clone and must
  // move the invocation out, as voice_prepare does.
  return dispatch_invoke(handle, invocation);
}

void handle_shell_window_event(shell::AppHandle& app, shell::Window& window,
                               shell::WindowEvent& event) {
  AppWindowEvent converted;
  switch (event.kind) {
    case shell::WindowEvent::Kind::CloseRequested:
      converted.kind = AppWindowEvent::Kind::CloseRequested;
      break;
    case shell::WindowEvent::Kind::Destroyed:
      converted.kind = AppWindowEvent::Kind::Destroyed;
      break;
  }
  ShellAppHandle handle(app);
  on_window_event(handle, window.label(), converted);
  // The handler saw only the converted event, so its decision to keep the window open has to be
  // copied back to the shell's event.
  if (converted.close_prevented) event.prevent_close();
}

}  // namespace vellora::app
