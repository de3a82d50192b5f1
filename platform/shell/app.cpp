/*
 * Forwards the application's calls to one shared Runtime, and assembles that Runtime from the
 * builder's settings. The builder collects services, hooks and an optional path environment;
 * build() moves them into a Runtime and initialises it, and the App then runs it. Handles share
 * ownership of the Runtime, so a copy held by a worker keeps it alive. Events sent from another
 * thread are posted with their own copies of the arguments.
 */
#include "platform/shell/app.h"

#include "platform/shell/runtime.h"

namespace vellora::shell {

// AppHandle

AppHandle::AppHandle(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}

std::optional<Window> AppHandle::get_window(std::string_view label) const {
  auto host = runtime_->find_host(label);
  if (!host) return std::nullopt;
  return Runtime::make_window(std::move(host));
}

std::vector<Window> AppHandle::windows() const {
  std::vector<Window> out;
  for (const auto& host : runtime_->hosts()) {
    // The list can still hold the host of a destroyed window, which gets no handle here.
    if (host->alive()) out.push_back(Runtime::make_window(host));
  }
  return out;
}

Result<void, Error> AppHandle::set_menu(const Menu& menu) {
  return runtime_->install_menu(menu);
}

void AppHandle::on_menu_event(MenuEventHandler handler) {
  // There is one slot, so a later handler replaces the earlier one.
  runtime_->hooks.menu_event = std::move(handler);
}

void AppHandle::open_file_dialog(const FileOpenOptions& options, std::string_view parent_label,
                                 std::function<void(FileOpenResult)> done) {
  auto parent = runtime_->find_host(parent_label);
  // A label that matches no window gives the dialog a null parent instead of an error.
  runtime_->open_file_dialog(options, parent ? parent->window : nullptr, std::move(done));
}

void AppHandle::restart() {
  runtime_->restart();
}

void AppHandle::emit_all(std::string_view event, std::string payload_json) const {
  if (runtime_->on_main_thread()) {
    // The null target stands for all windows. On the main thread the event is sent before this
    // returns.
    runtime_->emit(nullptr, event, payload_json);
    return;
  }
  // The event name arrives as a view whose text may be gone when the task runs, so the task takes
  // its own string. The captured pointer keeps the Runtime alive until then.
  runtime_->post([runtime = runtime_, name = std::string(event),
                  payload = std::move(payload_json)] { runtime->emit(nullptr, name, payload); });
}

void AppHandle::emit_to(std::string_view label, std::string_view event,
                        std::string payload_json) const {
  auto send = [](Runtime& runtime, std::string_view target, std::string_view name,
                 const std::string& payload) {
    // The label is looked up when the event is sent, not when it is posted. If no window has it by
    // then, the event is dropped without an error.
    if (auto host = runtime.find_host(target)) runtime.emit(host.get(), name, payload);
  };
  if (runtime_->on_main_thread()) {
    send(*runtime_, label, event, payload_json);
    return;
  }
  runtime_->post([runtime = runtime_, send, target = std::string(label), name = std::string(event),
                  payload = std::move(payload_json)] { send(*runtime, target, name, payload); });
}

void AppHandle::exit(int code) const {
  runtime_->request_exit(code);
}

void AppHandle::run_on_main_thread(std::function<void()> work) const {
  // Posts even when already on the main thread, unlike emit_all() and emit_to().
  runtime_->post(std::move(work));
}

void AppHandle::show_message(MessageDialog dialog) const {
  runtime_->post(
      [runtime = runtime_, dialog = std::move(dialog)] { runtime->show_message(dialog); });
}

const PathResolver& AppHandle::path() const {
  // Refers to what the Runtime holds, so the reference must not be kept beyond the last owner of
  // the Runtime. The same goes for the three getters below.
  return runtime_->paths;
}

StateStore& AppHandle::state() const {
  return runtime_->store;
}

TaskRuntime& AppHandle::runtime() const {
  return runtime_->tasks;
}

const Context& AppHandle::config() const {
  return runtime_->context;
}

// App

App::App(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}
// A moved-from App holds no Runtime, so handle() and run() must not be called on it.
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

AppHandle App::handle() const {
  return runtime_->handle();
}

int App::run(RunEventHandler handler) {
  return runtime_->run(std::move(handler));
}

// Builder

struct Builder::Settings {
  Runtime::Hooks hooks;
  Runtime::Services services;
  std::optional<PathEnvironment> environment;
};

Builder::Builder() : settings_(std::make_unique<Settings>()) {}
// Defined where Settings is complete, which unique_ptr needs in order to delete it.
Builder::~Builder() = default;

Builder& Builder::dialogs() {
  settings_->services.dialogs = true;
  return *this;
}

Builder& Builder::link_opener(std::function<void(const std::string& uri)> opener) {
  settings_->services.link_opener = true;
  // An empty opener is stored as it is; the flag above is what turns the service on.
  settings_->services.open_link = std::move(opener);
  return *this;
}

Builder& Builder::window_state() {
  settings_->services.window_state = true;
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  settings_->hooks.setup = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
  settings_->hooks.window_event = std::move(handler);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  settings_->hooks.invoke = std::move(handler);
  return *this;
}

Builder& Builder::on_page_log(PageLogHandler handler) {
  settings_->hooks.page_log = std::move(handler);
  return *this;
}

Builder& Builder::path_environment(PathEnvironment environment) {
  settings_->environment = std::move(environment);
  return *this;
}

Result<App, Error> Builder::build(Context context) {
  PathEnvironment environment =
      settings_->environment ? *settings_->environment : current_path_environment();
  auto runtime =
      std::make_shared<Runtime>(std::move(context), std::move(environment),
                                std::move(settings_->hooks), std::move(settings_->services));
  // Fresh settings replace the moved-from ones before init(), so the builder is back at its
  // defaults even when init() fails.
  settings_ = std::make_unique<Settings>();
  TRY(runtime->init());
  return App(std::move(runtime));
}

}  // namespace vellora::shell
