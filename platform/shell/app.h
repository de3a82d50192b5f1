// The desktop application layer over GTK 3 and WebKitGTK 4.1.
//
//   shell::Builder builder;
//   builder.link_opener().dialogs().window_state()
//          .setup(setup_app).on_window_event(on_window_event)
//          .invoke_handler(dispatch_invoke).on_page_log(write_page_log);
//   auto app = builder.build(build_app_context());
//   if (!app) { log("Vellora failed to start: {}", app.error().text()); return 0; }
//   return app->run(handle_run_event);
//
// Threads: the GTK main loop is the main thread; build() and run() are called
// on it, and every hook (set-up, window events, commands, menu events, page
// log, run events) is called on it. AppHandle is a cheap copy; functions
// marked "any thread" post their work to the main loop; the others must be
// called on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/shell/config.h"
#include "platform/shell/dialogs.h"
#include "platform/shell/invoke.h"
#include "platform/shell/menu.h"
#include "platform/shell/paths.h"
#include "platform/shell/shell_error.h"
#include "platform/shell/state_store.h"
#include "platform/shell/task_runtime.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace vellora::shell {

class Runtime;
class WindowHost;
class AppHandle;

struct PhysicalPosition {
  int32_t x = 0;  // physical px
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};
struct PhysicalSize {
  uint32_t width = 0;  // physical px
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};
struct LogicalPosition {
  double x = 0;  // logical px
  double y = 0;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;  // physical px of the full frame (not the work area)
  PhysicalSize size;          // physical px
  double scale_factor = 1;    // GTK 3: a whole number
};

// A window created from the configuration, with its one web view.
// Main thread only. A handle outlives its window: operations on a destroyed
// window fail with "window `{label}` no longer exists".
class Window {
 public:
  const std::string& label() const;

  // "runtime error: the event loop has been closed" once the loop has ended.
  Result<void, Error> show();
  Result<void, Error> hide();
  Result<void, Error> set_focus();
  Result<void, Error> set_position(LogicalPosition position);
  // Asks the window to close, as the window manager's close button does:
  // the window-event handler sees a close request it may prevent.
  Result<void, Error> close();

  bool is_visible() const;
  bool is_maximized() const;
  Result<PhysicalSize, Error> inner_size() const;
  Result<PhysicalSize, Error> outer_size() const;
  Result<PhysicalPosition, Error> outer_position() const;
  // The monitor the desktop calls primary (the first one when none is
  // marked); nullopt when there is none.
  Result<std::optional<Monitor>, Error> primary_monitor() const;
  Result<double, Error> scale_factor() const;

  // Sends an event to this window's listeners (same as emit_to).
  void emit(std::string_view event, std::string payload_json) const;

  // The GTK objects, for tests and for the few callers that need more.
  GtkWindow* gtk_window() const;
  WebKitWebView* web_view() const;

 private:
  friend class Runtime;
  explicit Window(std::shared_ptr<WindowHost> host);
  std::shared_ptr<WindowHost> host_;
};

struct WindowEvent {
  enum class Kind { CloseRequested, Destroyed };
  Kind kind = Kind::CloseRequested;

  // CloseRequested only: keeps the window open and unchanged.
  void prevent_close() { close_prevented = true; }
  bool close_prevented = false;
};

struct RunEvent {
  enum class Kind {
    Ready,  // the loop runs; the set-up hook has just returned ok
    Exit,   // the loop has ended; windows are gone; the process ends after
  };
  Kind kind = Kind::Ready;
  int exit_code = 0;  // Exit
};

// A page's log record.
struct PageLogRecord {
  int level = 3;  // 1 trace, 2 debug, 3 info, 4 warn, 5 error
  std::string message;
  std::string location;  // "function@file:line:column" as the page found it
};

using SetupHook = std::function<Result<void, Error>(AppHandle&)>;
using WindowEventHandler = std::function<void(AppHandle&, Window&, WindowEvent&)>;
// Returns true when it took the invocation (and answers it); false lets the
// framework answer "Command {name} not found".
using InvokeHandler = std::function<bool(AppHandle&, Invocation&)>;
using MenuEventHandler = std::function<void(AppHandle&, const std::string& id)>;
using PageLogHandler = std::function<void(std::string_view label, const PageLogRecord&)>;
using RunEventHandler = std::function<void(AppHandle&, const RunEvent&)>;

class AppHandle {
 public:
  // Main thread.
  std::optional<Window> get_window(std::string_view label) const;
  std::vector<Window> windows() const;
  // Installs the menu bar in every decorated window; fails on a bad
  // accelerator, leaving the previous menu.
  Result<void, Error> set_menu(const Menu& menu);
  void on_menu_event(MenuEventHandler handler);
  // The native file-open dialog, modal to `parent_label`'s window when given;
  // `done` runs on the main thread once.
  void open_file_dialog(const FileOpenOptions& options, std::string_view parent_label,
                        std::function<void(FileOpenResult)> done);
  // Saves the window state and replaces the process with a new run of the
  // executable with the same arguments; the Exit run event is not
  // delivered. Does not return.
  [[noreturn]] void restart();

  // Any thread.
  void emit_all(std::string_view event, std::string payload_json) const;
  void emit_to(std::string_view label, std::string_view event, std::string payload_json) const;
  // Ends the event loop; run() then delivers Exit and returns `code`.
  void exit(int code) const;
  void run_on_main_thread(std::function<void()> work) const;
  // Shows an informational message with one OK button; returns at once.
  void show_message(MessageDialog dialog) const;
  const PathResolver& path() const;
  StateStore& state() const;
  TaskRuntime& runtime() const;
  const Context& config() const;

 private:
  friend class Runtime;
  friend class Window;
  explicit AppHandle(std::shared_ptr<Runtime> runtime);
  std::shared_ptr<Runtime> runtime_;
};

class App {
 public:
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  AppHandle handle() const;
  // Creates the windows of the configuration in order, loads their pages one
  // after the other, calls the set-up hook (a failure is fatal: "Failed to
  // setup app: {}" on standard error, exit status 1), runs the loop, and
  // returns the exit code once Exit has been delivered.
  int run(RunEventHandler handler);

 private:
  friend class Builder;
  explicit App(std::shared_ptr<Runtime> runtime);
  std::shared_ptr<Runtime> runtime_;
};

class Builder {
 public:
  Builder();
  ~Builder();

  // Services, in the order the application registers them.
  Builder& dialogs();  // the page's file-open dialog, message dialogs
  // http, https, mailto and tel links open with the system's handler, or
  // with `opener` when given (tests).
  Builder& link_opener(std::function<void(const std::string& uri)> opener = {});
  Builder& window_state();  // ".window-state.json" in the configuration folder

  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHandler handler);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& on_page_log(PageLogHandler handler);
  // Tests only: a resolver over other folders than the process's.
  Builder& path_environment(PathEnvironment environment);

  // Initialises GTK (X11 first) and prepares the windows' web context.
  // Fails when there is no display.
  Result<App, Error> build(Context context);

 private:
  struct Settings;
  std::unique_ptr<Settings> settings_;
};

}  // namespace vellora::shell
