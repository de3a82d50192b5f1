/*
 * Runs the application under WebKitWebDriver and talks the WebDriver protocol to it over loopback
 * HTTP. Construction prepares the folders and environment, spawns the driver, waits until it
 * answers, opens a session and selects the main window; a failure on the way stops everything
 * again and leaves session_ empty. Later calls build their paths on session_, go through
 * request(), and unwrap the answer with value_of(). Waiting is polling against a deadline: inside
 * the page for wait_for(), from this process for windows and elements.
 */
#include "app_driver.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <glib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace vellora::pages_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// W3C WebDriver's key for an element reference.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

// libcurl may deliver one response in several pieces, none of them null-terminated, so each is
// appended by length. Returning any other count than the one received would make libcurl abort the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The address is zeroed, so the socket binds to port 0 and the kernel picks an unused port, which
// getsockname() reads back. The socket is closed again because the driver itself has to listen
// there.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// The '=' check keeps longer names apart: "GTK_THEME" matches "GTK_THEME=Adwaita" but not
// "GTK_THEME_X=1". The size check comes first, so entry[length] is in range.
bool has_name(const std::string& entry, const char* name) {
  const size_t length = std::char_traits<char>::length(name);
  return entry.size() > length && entry.compare(0, length, name) == 0 && entry[length] == '=';
}

std::string number(double value) {
  return json::format_f64(value);
}

}  // namespace

// A string keeps its JSON quotes here, so expected texts in tests need them too.
std::string PageValue::text() const {
  return ok ? json::to_compact(value) : "error: " + error;
}

// Failure does not throw. stop() ends a driver that was already spawned and clears session_, but
// leaves failure_ alone, so started() is false and failure() still has the reason.
AppDriver::AppDriver(AppOptions options) : options_(std::move(options)) {
  if (!start(options_)) stop();
}

// The processes are stopped before the folder goes, since they write into it. A data_home outside
// root_ survives, which lets a later AppDriver reuse it. The error code overload keeps a failed
// removal from throwing out of the destructor.
AppDriver::~AppDriver() {
  stop();
  std::error_code ignored;
  if (!root_.empty()) fs::remove_all(root_, ignored);
}

fs::path AppDriver::artifacts_dir() {
  return VELLORA_PAGE_TEST_ARTIFACTS;
}

fs::path AppDriver::data_dir() const {
  return data_home_ / "app.vellora.desktop";
}

// Each return of false sets failure_ first; undoing the steps already taken is left to the
// constructor.
bool AppDriver::start(const AppOptions& options) {
  std::string pattern = (fs::temp_directory_path() / "vellora-pages-XXXXXX").string();
  // mkdtemp() replaces the six X characters in place, so pattern holds the real folder name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    failure_ = "cannot make a temporary folder";
    return false;
  }
  root_ = pattern;
  data_home_ = options.data_home.empty() ? root_ / "data" : options.data_home;
  config_home_ = root_ / "config";
  for (const auto& dir : {data_home_, config_home_, root_ / "state", root_ / "cache"}) {
    fs::create_directories(dir);
  }

  // The driver passes its environment on to the application it starts.
  // WebKit's compositing stays on: without it the driver's screenshots
  // never complete.
  std::vector<std::string> environment;
  // The XDG names and GTK_THEME are set again below, and a second entry of the same name would
  // make it unclear which one counts. The other two are dropped so that the test runner's own
  // settings do not reach the application.
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool drop = false;
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "GTK_THEME",
          "VELLORA_AUTOMATION_OPEN_FILE", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
      drop = drop || has_name(entry, name);
    }
    if (!drop) environment.push_back(entry);
  }
  environment.push_back("XDG_DATA_HOME=" + data_home_.string());
  environment.push_back("XDG_CONFIG_HOME=" + config_home_.string());
  environment.push_back("XDG_STATE_HOME=" + (root_ / "state").string());
  environment.push_back("XDG_CACHE_HOME=" + (root_ / "cache").string());
  environment.push_back(options.dark ? "GTK_THEME=Adwaita:dark" : "GTK_THEME=Adwaita");
  // Added after the filter, so a test can still set a name that was dropped above, such as
  // VELLORA_AUTOMATION_OPEN_FILE.
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  // These pointers lead into the strings of environment, which must not change between here and
  // the spawn.
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const int port = free_port();
  base_ = "http://127.0.0.1:" + std::to_string(port);
  std::string port_arg = "--port=" + std::to_string(port);
  char* argv[] = {const_cast<char*>("WebKitWebDriver"), port_arg.data(),
                  const_cast<char*>("--host=127.0.0.1"), nullptr};
  // The driver and the application get their own process group, so that
  // stopping ends both, and none of the test's output, so that a straggler
  // never keeps the test runner waiting on the pipe.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = (root_ / "app.log").string();
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added: descriptor 1 must already be the log when 2 is
  // made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid. That is why stop() can signal the
  // whole group as -driver_.
  posix_spawnattr_setpgroup(&attributes, 0);
  const int spawned =
      posix_spawnp(&driver_, "WebKitWebDriver", &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // After a failed spawn the pid is unspecified, and stop() must not signal it.
    driver_ = 0;
    failure_ = "cannot start WebKitWebDriver";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + options.start_limit;
  // Until the driver listens, the connection is refused and request() reports status 0, which
  // counts as not ready just like an HTTP error.
  while (request("GET", "/status").status != 200) {
    if (std::chrono::steady_clock::now() > deadline) {
      failure_ = "WebKitWebDriver does not answer";
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }

  const std::string executable = options.executable.empty()
                                     ? std::string(VELLORA_PAGE_TEST_EXECUTABLE)
                                     : options.executable.string();
  // The script timeout of 120 s is the driver's own bound on a page script. It lies above eval()'s
  // default limit of 30 s, so the timer in the page normally answers first, and below the 180 s
  // that request() allows for a transfer.
  const std::string body = R"({"capabilities": {"alwaysMatch": {"timeouts": {"script": 120000},)"
                           R"( "webkitgtk:browserOptions": {"binary": )" +
                           json::quote(executable) + R"(, "args": []}}}})";
  Response created = request("POST", "/session", body);
  const json::Value value = value_of(created);
  const json::Value* id = value.find("sessionId");
  if (created.status != 200 || id == nullptr || !id->is_string()) {
    failure_ = "no session: " + created.body;
    return false;
  }
  // Set before select_window(), which returns false at once without a session.
  session_ = "/session/" + id->as_string();
  // The first window is the main window once its page has loaded.
  if (!select_window("main")) {
    failure_ = "the main window's page did not load";
    return false;
  }
  return true;
}

// The session is deleted first, while the driver can still answer. The driver is then terminated
// and reaped. The driver_ > 0 test matters because kill() with 0 would signal the test's own
// process group. Clearing both members makes a second call do nothing.
void AppDriver::stop() {
  if (!session_.empty()) request("DELETE", session_);
  session_.clear();
  if (driver_ > 0) {
    kill(-driver_, SIGTERM);
    waitpid(driver_, nullptr, 0);
    kill(-driver_, SIGKILL);  // whatever of the group is left
    driver_ = 0;
  }
}

// When the transfer itself fails, status stays 0, so callers that compare with 200 treat a lost
// connection like an HTTP error.
AppDriver::Response AppDriver::request(const std::string& method, const std::string& path,
                                       const std::string& body) {
  Response response;
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  const std::string url = base_ + path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 180L);
  // libcurl keeps only the pointer to POST data; body outlives the transfer because the call below
  // is synchronous.
  if (method == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  if (curl_easy_perform(curl) == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

// WebDriver wraps its results as {"value": ...}. A body that is not JSON or has no such member
// gives a default Value, so callers test the type before using it.
json::Value AppDriver::value_of(const Response& response) const {
  auto parsed = json::parse(response.body);
  if (!parsed) return {};
  const json::Value* value = parsed->find("value");
  return value ? *value : json::Value{};
}

// The label becomes a page path: "main" gives /index.html, "overlay" gives /overlay.html.
// WebDriver can only run a script in the current window, so each handle is made current and asked
// for its path. After a failure the window tried last is therefore still current.
bool AppDriver::select_window(const std::string& label) {
  if (session_.empty()) return false;
  const std::string page = "/" + std::string(label == "main" ? "index" : label) + ".html";
  // The windows appear to the driver as their pages load.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  do {
    const json::Value handles = value_of(request("GET", session_ + "/window/handles"));
    if (handles.is_array()) {
      for (const auto& handle : handles.as_array()) {
        if (!handle.is_string()) continue;
        request("POST", session_ + "/window",
                R"({"handle": )" + json::quote(handle.as_string()) + "}");
        // A page that is still loading answers with an empty string, which cannot equal a path
        // starting with a slash; the next round asks again.
        const json::Value shown = value_of(request(
            "POST", session_ + "/execute/sync",
            R"({"script": "return document.readyState === 'complete' ? location.pathname : '';", "args": []})"));
        if (shown.is_string() && shown.as_string() == page) return true;
      }
    }
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// WebDriver hands an async script a callback as its last argument, and the first call to it is the
// answer. Success, exception and timeout all answer with an object holding ok, so a script error
// stays distinct from a driver error. The newline after body keeps a trailing // comment from
// swallowing the closing brackets. An undefined result becomes null because JSON would leave the
// member out.
PageValue AppDriver::eval(const std::string& body, std::chrono::milliseconds limit) {
  PageValue result;
  if (session_.empty()) {
    result.error = "no session";
    return result;
  }
  const std::string script =
      "const done = arguments[arguments.length - 1];"
      "const limit = setTimeout(() => done({ok: false, error: 'timed out'}), " +
      std::to_string(limit.count()) +
      ");"
      "(async () => {\n" +
      body +
      "\n})().then("
      "(value) => { clearTimeout(limit); done({ok: true, value: value === undefined ? null : "
      "value}); },"
      "(error) => { clearTimeout(limit); done({ok: false, error: String(error && error.message || "
      "error)}); });";
  const Response response = request("POST", session_ + "/execute/async",
                                    R"({"script": )" + json::quote(script) + R"(, "args": []})");
  const json::Value answer = value_of(response);
  const json::Value* ok = answer.find("ok");
  // Without a boolean ok the answer came from the driver and not from the wrapper, for instance
  // because the window is gone.
  if (ok == nullptr || !ok->is_bool()) {
    result.error = "WebDriver: " + response.body;
    return result;
  }
  result.ok = ok->as_bool();
  if (const json::Value* value = answer.find("value")) result.value = *value;
  if (const json::Value* error = answer.find("error"); error && error->is_string()) {
    result.error = error->as_string();
  }
  return result;
}

// The expression is tested at least once, then about every 20 ms. If it throws, the wait ends at
// once with false, so expressions should tolerate elements that are not there yet. The extra 5 s
// let the loop's own deadline decide before eval()'s timer: a 15 s wait gets a 20 s timer.
bool AppDriver::wait_for(const std::string& expression, std::chrono::milliseconds limit) {
  const PageValue held = eval("const deadline = Date.now() + " + std::to_string(limit.count()) +
                                  ";\n"
                                  "for (;;) {\n"
                                  "  if (await (async () => (" +
                                  expression +
                                  "))()) return true;\n"
                                  "  if (Date.now() > deadline) return false;\n"
                                  "  await new Promise((r) => setTimeout(r, 20));\n"
                                  "}",
                              limit + 5s);
  return held.ok && held.value.is_bool() && held.value.as_bool();
}

std::string AppDriver::element(const std::string& selector, std::chrono::milliseconds limit) {
  if (session_.empty()) return {};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const json::Value found =
        value_of(request("POST", session_ + "/element",
                         R"({"using": "css selector", "value": )" + json::quote(selector) + "}"));
    if (const json::Value* id = found.find(kElementKey); id && id->is_string())
      return id->as_string();
    // Checked after the lookup, so even a limit of zero looks once.
    if (std::chrono::steady_clock::now() > deadline) return {};
    std::this_thread::sleep_for(20ms);
  }
}

bool AppDriver::click(const std::string& selector) {
  const std::string id = element(selector);
  return !id.empty() && request("POST", session_ + "/element/" + id + "/click", "{}").status == 200;
}

bool AppDriver::send_keys(const std::string& selector, const std::string& text) {
  const std::string id = element(selector);
  return !id.empty() && request("POST", session_ + "/element/" + id + "/value",
                                R"({"text": )" + json::quote(text) + "}")
                                .status == 200;
}

// Move, press and release travel as one action sequence. Unlike click(), this looks for no element
// and presses whatever lies at the point.
bool AppDriver::press_at(ViewportPoint point, int button) {
  if (session_.empty()) return false;
  const std::string b = std::to_string(button);
  const std::string actions =
      R"({"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},)"
      R"( "actions": [{"type": "pointerMove", "duration": 0, "origin": "viewport", "x": )" +
      number(point.x) + R"(, "y": )" + number(point.y) +
      R"(}, {"type": "pointerDown", "button": )" + b + R"(}, {"type": "pointerUp", "button": )" +
      b + "}]}]}";
  const bool done = request("POST", session_ + "/actions", actions).status == 200;
  // Releases whatever is still held, so that a sequence that failed halfway leaves no button down
  // for the next one.
  request("DELETE", session_ + "/actions");
  return done;
}

// Looks once without waiting. The rectangle is relative to the viewport, the same origin
// press_at() uses: left 10 and width 40 give x = 30.
std::optional<ViewportPoint> AppDriver::centre_of(const std::string& selector) {
  const PageValue found = eval("const el = document.querySelector(" + json::quote(selector) +
                               ");\n"
                               "if (!el) return null;\n"
                               "const r = el.getBoundingClientRect();\n"
                               "return [r.left + r.width / 2, r.top + r.height / 2];");
  if (!found.ok || !found.value.is_array() || found.value.as_array().size() != 2)
    return std::nullopt;
  const auto& xy = found.value.as_array();
  return ViewportPoint{xy[0].as_number().to_double(), xy[1].as_number().to_double()};
}

bool AppDriver::screenshot(const std::string& name) {
  if (session_.empty()) return false;
  // With compositing, the page's content can reach the screen frames later
  // than its background: wait for two painted frames first.
  eval(
      "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
      "await new Promise((r) => setTimeout(r, 300));");
  const Response response = request("GET", session_ + "/screenshot");
  const json::Value shot = value_of(response);
  if (!shot.is_string() || shot.as_string().empty()) {
    // The body is cut to 300 characters because it may contain a whole encoded image.
    failure_ = "screenshot: " + response.body.substr(0, 300);
    return false;
  }
  gsize length = 0;
  guchar* png = g_base64_decode(shot.as_string().c_str(), &length);
  const fs::path file = artifacts_dir() / (name + (options_.dark ? "-dark.png" : "-light.png"));
  std::error_code ignored;
  // The parent folder is taken from the full path, so a name with a slash in it gets its subfolder
  // made.
  fs::create_directories(file.parent_path(), ignored);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png), static_cast<std::streamsize>(length));
  g_free(png);
  return static_cast<bool>(out);
}

}  // namespace vellora::pages_test
