// Internal: the state behind App, AppHandle and Window. Not for callers
// outside platform/shell.
//
// Threads: everything here runs on the main thread except post(), which any
// thread may call.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/json/value.h"
#include "platform/shell/app.h"
#include "platform/shell/window_state.h"

namespace vellora::shell {

// G_CALLBACK for lambdas, whose commas a macro would split.
template <typename F>
GCallback as_callback(F* function) {
  return reinterpret_cast<GCallback>(function);
}

inline constexpr const char* kScheme = "vellora";
inline constexpr const char* kOrigin = "vellora://localhost";
inline constexpr const char* kMessageHandler = "vellora";

using LinkOpener = std::function<void(const std::string& uri)>;

// Where a press that may start a native drag happened.
struct LastPress {
  guint button = 0;
  gint x_root = 0;  // logical px
  gint y_root = 0;
  guint32 time = 0;
  bool known = false;
};

class Runtime;

class WindowHost {
 public:
  WindowConfig config;
  Runtime* runtime = nullptr;   // owns this host
  GtkWindow* window = nullptr;  // owned by GTK; null once destroyed
  GtkBox* box = nullptr;
  GtkWidget* menu_bar = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  GtkAccelGroup* accelerators = nullptr;
  LastPress last_press;
  // event name -> listener ids of this window's page
  std::map<std::string, std::set<uint64_t>, std::less<>> listeners;
  bool loaded = false;

  bool alive() const { return window != nullptr; }
};

class Runtime : public std::enable_shared_from_this<Runtime> {
 public:
  struct Hooks {
    SetupHook setup;
    WindowEventHandler window_event;
    InvokeHandler invoke;
    PageLogHandler page_log;
    MenuEventHandler menu_event;
    RunEventHandler run_event;
  };
  struct Services {
    bool dialogs = false;
    bool link_opener = false;
    LinkOpener open_link;
    bool window_state = false;
  };

  Runtime(Context context, PathEnvironment environment, Hooks hooks, Services services);
  ~Runtime();

  Result<void, Error> init();
  int run(RunEventHandler handler);

  AppHandle handle() { return AppHandle(shared_from_this()); }
  static Window make_window(std::shared_ptr<WindowHost> host) { return Window(std::move(host)); }

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  void post(std::function<void()> work);
  void request_exit(int code);
  [[noreturn]] void restart();

  std::shared_ptr<WindowHost> find_host(std::string_view label) const;
  const std::vector<std::shared_ptr<WindowHost>>& hosts() const { return hosts_; }
  void emit(const WindowHost* only, std::string_view event, const std::string& payload_json);

  Result<void, Error> install_menu(const Menu& menu);
  void open_file_dialog(const FileOpenOptions& options, GtkWindow* parent,
                        std::function<void(FileOpenResult)> done);
  void show_message(const MessageDialog& dialog);

  // Called by the GTK signal handlers.
  void serve_request(WebKitURISchemeRequest* request);
  void receive_message(WindowHost& host, JSCValue* message, WebKitScriptMessageReply* reply);
  gboolean decide_policy(WindowHost& host, WebKitPolicyDecision* decision,
                         WebKitPolicyDecisionType type);
  gboolean close_requested(WindowHost& host);
  void destroyed(WindowHost& host);
  void load_changed(WindowHost& host, WebKitLoadEvent event);
  void record_geometry(WindowHost& host);
  void menu_activated(const std::string& id);

  Context context;
  PathResolver paths;
  StateStore store;
  TaskRuntime tasks;
  Hooks hooks;
  Services services;
  bool loop_ended = false;

 private:
  void create_window(const WindowConfig& config);
  void apply_window_state(WindowHost& host);
  void load_next_page();
  void serve_framework_command(WindowHost& host, const std::string& command,
                               const json::Value& args, Responder responder);
  void save_window_states();
  std::vector<Rect> monitor_rects() const;

  std::thread::id main_thread_;
  GMainLoop* loop_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::vector<std::shared_ptr<WindowHost>> hosts_;
  std::vector<std::string> script_sources_;  // CSP sources of our injected scripts
  WindowStates window_states_;
  std::filesystem::path window_state_file_;
  std::optional<Menu> menu_;
  int exit_code_ = 0;
  bool setup_failed_ = false;
};

// Built at build time from platform/shell/js (see tools/embed_assets.cpp).
struct InjectedScript {
  std::string_view name;
  std::string_view source;
  std::string_view csp_source;  // "'sha256-<base64>'"
};
std::span<const InjectedScript> injected_scripts();

}  // namespace vellora::shell
