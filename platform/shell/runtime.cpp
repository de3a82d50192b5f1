/*
 * Runs the application on GLib's main loop. init() prepares GTK, the web context and the saved
 * window states and has to succeed before run(), which creates the windows, posts the set-up and
 * blocks until the loop quits. Pages load one at a time: load_next_page() starts one and
 * load_changed() moves on when it ends. Requests from pages arrive in serve_request(), navigation
 * is settled in decide_policy(), and events go out through emit().
 */
#include "platform/shell/runtime.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/json/json.h"
#include "platform/shell/csp.h"
#include "platform/shell/guard.h"
#include "platform/shell/permissions.h"
#include "platform/shell/x11_errors.h"

namespace vellora::shell {

namespace {

// Posted work, run once on the main loop.
gboolean run_posted(gpointer data) {
  // The work is not deleted here: free_posted does that when GLib drops the source, which also
  // covers work that never ran.
  auto* work = static_cast<std::function<void()>*>(data);
  run_guarded("posted work", *work);
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

std::vector<std::string> saved_arguments() {
  std::vector<std::string> args;
  // Linux ends each argument with a zero byte, so splitting there keeps spaces and empty arguments
  // intact.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

bool same_origin(const char* uri) {
  if (uri == nullptr) return false;
  size_t n = std::strlen(kOrigin);
  // The character after the origin must be a slash or the end; otherwise a longer host name that
  // starts with the same text would pass.
  return std::strncmp(uri, kOrigin, n) == 0 && (uri[n] == '/' || uri[n] == '\0');
}

bool external_scheme(const std::string& uri) {
  for (const char* scheme : {"http:", "https:", "mailto:", "tel:"}) {
    // Schemes are compared without regard to case, so "HTTPS:" matches too.
    if (g_ascii_strncasecmp(uri.c_str(), scheme, std::strlen(scheme)) == 0) return true;
  }
  return false;
}

void open_with_system(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    g_warning("could not open %s: %s", uri.c_str(), error ? error->message : "unknown error");
    g_clear_error(&error);
  }
}

}  // namespace

// The paths member reads the identifier from the context member, since ctx is already moved from;
// context must therefore stay declared before paths. The constructing thread is recorded as the
// main thread.
Runtime::Runtime(Context ctx, PathEnvironment environment, Hooks h, Services s)
    : context(std::move(ctx)),
      paths(context.identity.identifier, std::move(environment)),
      hooks(std::move(h)),
      services(std::move(s)),
      main_thread_(std::this_thread::get_id()) {
  // An opener supplied by the caller is kept; the system's handler is the default.
  if (services.link_opener && !services.open_link) services.open_link = open_with_system;
  for (const auto& script : injected_scripts()) script_sources_.emplace_back(script.csp_source);
}

Runtime::~Runtime() {
  if (web_context_ != nullptr) g_object_unref(web_context_);
  if (loop_ != nullptr) g_main_loop_unref(loop_);
}

void Runtime::post(std::function<void()> work) {
  // The work moves to the heap because it outlives this call. Default priority puts it ahead of
  // GTK's redraws, and items posted one after another run in that order.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)),
                  free_posted);
}

Result<void, Error> Runtime::init() {
  // The overlay must stay above other windows on every workspace at a place
  // the application chooses: X11 window managers honour that, Wayland does not.
  gdk_set_allowed_backends("x11,*");
  // GTK opens the display here, so the choice of backends has to be made before.
  if (!gtk_init_check(nullptr, nullptr))
    return fail(Error{"failed to initialise GTK: cannot open the display"});
  tolerate_vanished_window_errors();
  if (g_get_prgname() == nullptr) {
    g_set_prgname(context.identity.identifier.c_str());
    g_set_application_name(context.identity.product_name.c_str());
  }
  loop_ = g_main_loop_new(nullptr, FALSE);

  // The pages keep nothing in browser storage, so nothing needs to persist.
  web_context_ = webkit_web_context_new_ephemeral();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  // The handler holds a plain pointer to this object, so the Runtime must stay alive while pages
  // can still send requests.
  webkit_web_context_register_uri_scheme(
      web_context_, kScheme,
      [](WebKitURISchemeRequest* request, gpointer self) {
        run_guarded("a page request", [&] { static_cast<Runtime*>(self)->serve_request(request); });
      },
      this, nullptr);
#ifdef VELLORA_AUTOMATION
  webkit_web_context_set_automation_allowed(web_context_, TRUE);
  g_signal_connect(
      web_context_, "automation-started",
      as_callback(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        auto* runtime = static_cast<Runtime*>(self);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, runtime->context.identity.product_name.c_str());
        unsigned major = 0, minor = 0, micro = 0;
        // Parts that are missing stay 0: "1.2" is reported as 1.2.0.
        std::sscanf(runtime->context.identity.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
        webkit_application_info_set_version(info, major, minor, micro);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(
            session, "create-web-view",
            as_callback(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
              auto* rt = static_cast<Runtime*>(data);
              // Automation gets the first live window's view instead of a new one.
              for (const auto& host : rt->hosts()) {
                if (host->alive()) return host->view;
              }
              return nullptr;
            }),
            runtime);
      }),
      this);
#endif

  if (services.window_state) {
    auto config_dir = paths.config_dir();
    // Without a configuration folder the file path stays empty, which turns saving off as well.
    if (config_dir) {
      window_state_file_ = *config_dir / std::string(kWindowStateFile);
      auto stored = load_window_states(window_state_file_);
      if (stored) {
        window_states_ = std::move(*stored);
      } else {
        // An unreadable file does not stop the start; the windows just have no stored places.
        g_warning("ignoring %s: %s", window_state_file_.c_str(), stored.error().text().c_str());
      }
    }
  }
  return {};
}

int Runtime::run(RunEventHandler handler) {
  hooks.run_event = std::move(handler);
  for (const auto& config : context.windows) create_window(config);
  // Posted so that the set-up runs inside the loop, where quitting it has an effect.
  post([this] {
    AppHandle app = handle();
    if (hooks.setup) {
      // The result starts as a failure: if the set-up throws, run_guarded drops the exception, the
      // assignment does not happen, and the start still counts as failed.
      Result<void, Error> done = fail(Error{"the set-up threw"});
      run_guarded("the set-up", [&] { done = hooks.setup(app); });
      if (!done) {
        std::fprintf(stderr, "Failed to setup app: %s\n", done.error().text().c_str());
        // This makes the code after the loop skip both the saving of window states and the exit
        // event.
        setup_failed_ = true;
        exit_code_ = 1;
        loop_ended = true;
        g_main_loop_quit(loop_);
        return;
      }
    }
    if (hooks.run_event) hooks.run_event(app, RunEvent{RunEvent::Kind::Ready, 0});
    // Starts the first page, so that no page loads before the set-up is done.
    load_next_page();
  });
  g_main_loop_run(loop_);
  loop_ended = true;

  if (!setup_failed_) {
    for (const auto& host : hosts_) {
      // The geometry has to be read while the windows still exist; they are destroyed further
      // down.
      if (host->alive()) record_geometry(*host);
    }
    save_window_states();
    AppHandle app = handle();
    if (hooks.run_event) {
      run_guarded("the exit handler", [&] {
        hooks.run_event(app, RunEvent{RunEvent::Kind::Exit, exit_code_});
      });
    }
  }
  for (const auto& host : hosts_) {
    if (host->alive()) gtk_widget_destroy(GTK_WIDGET(host->window));
  }
  // Handles what the destroyed windows left pending, without blocking, before the store is
  // cleared.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  store.clear();
  return exit_code_;
}

void Runtime::request_exit(int code) {
  // The shared pointer keeps the Runtime alive until a posted quit has run.
  auto self = shared_from_this();
  auto quit = [self, code] {
    // The first request wins: after request_exit(0), a request_exit(3) changes nothing.
    if (self->loop_ended) return;
    self->exit_code_ = code;
    self->loop_ended = true;
    g_main_loop_quit(self->loop_);
  };
  if (on_main_thread()) {
    quit();
  } else {
    post(quit);
  }
}

void Runtime::restart() {
  // A successful execv replaces the process without running destructors or the end of run(), so
  // the window states are saved now.
  for (const auto& host : hosts_) {
    if (host->alive()) record_geometry(*host);
  }
  save_window_states();
  auto exe = paths.executable();
  std::vector<std::string> args = saved_arguments();
  if (exe && !args.empty()) {
    // execv wants writable pointers ending in a null; they point into args, which must stay
    // unchanged until the call.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(exe->c_str(), argv.data());
  }
  std::fprintf(stderr, "restart failed: could not run the executable again\n");
  // Reached when the path or the arguments are unknown or execv failed. _Exit skips destructors
  // and exit handlers.
  std::_Exit(1);
}

std::shared_ptr<WindowHost> Runtime::find_host(std::string_view label) const {
  for (const auto& host : hosts_) {
    // Dead hosts are passed over, so a label can be found again once a new window uses it.
    if (host->config.label == label && host->alive()) return host;
  }
  return nullptr;
}

// Sends to one window, or to all live ones when `only` is null. The payload goes into the script
// as it is, so it must already be JSON text.
void Runtime::emit(const WindowHost* only, std::string_view event,
                   const std::string& payload_json) {
  std::string quoted_event = json::quote(event);
  for (const auto& host : hosts_) {
    if (!host->alive() || (only != nullptr && only != host.get())) continue;
    auto found = host->listeners.find(event);
    // A page that does not listen for the event gets no script at all.
    if (found == host->listeners.end() || found->second.empty()) continue;
    std::string script = "window.__VELLORA_INTERNALS__&&window.__VELLORA_INTERNALS__.dispatch(";
    script += quoted_event;
    script += ",[";
    bool first = true;
    // For the event "saved" with listeners 3 and 7 and the payload null, the call ends up as
    // dispatch("saved",[3,7],null).
    for (uint64_t id : found->second) {
      if (!first) script += ',';
      script += std::to_string(id);
      first = false;
    }
    script += "],";
    script += payload_json;
    script += ");";
    webkit_web_view_evaluate_javascript(host->view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void Runtime::serve_request(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!same_origin(uri)) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "only %s is served", kOrigin);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto loaded = load_asset(context.assets, path ? path : "/");
  int status = 200;
  std::string body;
  std::string type = "text/plain; charset=utf-8";
  bool html = false;
  // Three outcomes: the load failed (500), it worked but there is no such asset (404), or the
  // asset is there (200).
  if (!loaded) {
    status = 500;
    body = loaded.error().text();
  } else if (!loaded->has_value()) {
    status = 404;
    body = "not found";
  } else {
    body = std::move((*loaded)->bytes);
    type = std::move((*loaded)->content_type);
    html = type.starts_with("text/html");
  }
  // g_bytes_new copies the body, so the stream does not depend on the local string.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (html) {
    // A copy, so that the fresh nonce source goes into this response alone and the shared list
    // does not grow.
    std::vector<std::string> sources = script_sources_;
    sources.push_back(new_nonce_source());
    soup_message_headers_append(headers, "Content-Security-Policy",
                                csp_header(context.security, sources).c_str());
  }
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // The response takes over the headers, which is why they are not released below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean Runtime::decide_policy(WindowHost&, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // FALSE leaves other decisions, such as those about responses, to WebKit's default.
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // A new window is refused even for the application's own origin.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && same_origin(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Every other origin is refused; links to the web, mail and telephone
  // addresses go to the system's handler instead.
  webkit_policy_decision_ignore(decision);
  // A missing address becomes an empty text, which matches no external scheme.
  std::string target = uri ? uri : "";
  bool clicked =
      type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (clicked && services.link_opener && external_scheme(target)) services.open_link(target);
  return TRUE;
}

void Runtime::load_changed(WindowHost& host, WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) {
    // A new document has no listeners yet.
    host.listeners.clear();
  }
  // WebKit reports a load as finished after an error too, so a failed page does not hold up the
  // rest. The flag keeps a later reload from advancing the queue again.
  if (event == WEBKIT_LOAD_FINISHED && !host.loaded) {
    host.loaded = true;
    load_next_page();
  }
}

// Loading several web views of one context at once has been seen to mix
// their content, so each page loads after the previous one finished.
void Runtime::load_next_page() {
  for (const auto& host : hosts_) {
    if (!host->alive() || host->loaded) continue;
    const char* current = webkit_web_view_get_uri(host->view);
    // A view that has an address but is not marked loaded is the one in progress; load_changed()
    // comes back here when it finishes.
    if (current != nullptr && *current != '\0') return;  // still loading
    std::string uri = std::string(kOrigin) + "/" + host->config.page;
    webkit_web_view_load_uri(host->view, uri.c_str());
    return;
  }
}

void Runtime::save_window_states() {
  if (!services.window_state || window_state_file_.empty()) return;
  // The qualifier is needed: inside this method the plain name means the member, not the free
  // function that writes the file.
  auto saved = shell::save_window_states(window_state_file_, window_states_);
  if (!saved) g_warning("could not save the window state: %s", saved.error().text().c_str());
}

}  // namespace vellora::shell
