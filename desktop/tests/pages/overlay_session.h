// What the overlay's real-application tests share: an X server of their own,
// a copy of the application folder whose speech model is the tone model, a
// recorder of every message the overlay page sends to the back end, real
// pointer and key input through xdotool, and pictures of the whole screen.
//
// Thread safety: main thread only.
#pragma once

#include <fcntl.h>
#include <gdk/gdk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app_driver.h"
#include "platform/json/json.h"
#include "pulse_server.h"

extern char** environ;

namespace vellora::pages_test {

namespace fs = std::filesystem;

// An Xvfb of the test's own, made this process's DISPLAY (the driver, the
// application, xdotool and GDK take it from there): real pointer and key
// input and the focus then belong to this test alone, and no other test's
// window lies over the overlay while tests run side by side.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int ends[2];
    if (pipe(ends) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string fd = std::to_string(ends[1]);
    std::vector<std::string> args = {"Xvfb",         "-displayfd", fd,    "-screen", "0",
                                     "1920x1080x24", "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const bool spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::string number;
    pollfd ready{ends[0], POLLIN, 0};
    while (spawned && poll(&ready, 1, 10000) > 0) {
      char c = 0;
      if (read(ends[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(ends[0]);
    if (number.empty()) return;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    ok_ = true;
  }
  ~PrivateDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

// bin/vellora (a hard link, or a copy across file systems), lib/ and
// resources/models/eng1 pointing at the tone model: an application folder
// whose voice_prepare succeeds without model weights.
class ToneBundle {
 public:
  ToneBundle() {
    char pattern[] = "/tmp/vellora-tone-bundle-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    root_ = pattern;
    const fs::path source = VELLORA_APP_EXECUTABLE;
    const fs::path bundle = root_ / "vellora";
    std::error_code error;
    fs::create_directories(bundle / "bin", error);
    fs::create_directories(bundle / "lib", error);
    fs::create_directories(bundle / "resources" / "models", error);
    executable_ = bundle / "bin" / "vellora";
    fs::create_hard_link(source, executable_, error);
    if (error) fs::copy_file(source, executable_, error);
    if (error) return;
    fs::create_symlink(source.parent_path().parent_path() / "lib" / "libonnxruntime.so.1",
                       bundle / "lib" / "libonnxruntime.so.1", error);
    if (error) return;
    fs::create_directory_symlink(VELLORA_TONE_MODEL, bundle / "resources" / "models" / "eng1",
                                 error);
    ok_ = !error;
  }
  ~ToneBundle() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  ToneBundle(const ToneBundle&) = delete;
  ToneBundle& operator=(const ToneBundle&) = delete;

  bool ok() const { return ok_; }
  const fs::path& executable() const { return executable_; }

 private:
  fs::path root_;
  fs::path executable_;
  bool ok_ = false;
};

// Installed in the overlay page before a script is floated: window.__sent
// holds [page time, {cmd, args}, page time of the answer] for every message
// the page sends, window.__scrolls the scroller's position at every frame,
// and window.scrollByHand(y) leaves the text at y by hand.
inline const char* const kRecorder = R"JS(
const channel = window.webkit.messageHandlers.vellora;
if (!window.__sent) {
  window.__sent = [];
  const post = channel.postMessage;
  channel.postMessage = function (message) {
    const entry = [performance.now(), JSON.parse(message), null];
    window.__sent.push(entry);
    const reply = post.call(channel, message);
    const answered = () => { entry[2] = performance.now(); };
    reply.then(answered, answered);
    return reply;
  };
  window.__scrolls = [];
  const frame = () => {
    const scroller = document.querySelector('[data-prompter-scroller]');
    window.__scrolls.push([performance.now(), scroller ? scroller.scrollTop : null]);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}
// A turn of the wheel as the browser delivers one: the event first, then the
// scroll. Moving the text before the event would let a frame that lands in
// between, before the page has seen the hand, put the text back.
window.scrollByHand = (y) => {
  const scroller = document.querySelector('[data-prompter-scroller]');
  scroller.dispatchEvent(new WheelEvent('wheel', {deltaY: 0}));
  scroller.scrollTop = y;
};
window.sentOf = (cmd) => window.__sent.filter(([, m]) => m.cmd === cmd).map(([at, m]) => ({at, args: m.args}));
return true;
)JS";

// Creates a script with `body` through the current page; gives its id.
inline std::string create_script(AppDriver& app, const std::string& body) {
  const PageValue made = app.eval(
      "const V = window.__VELLORA__;\n"
      "const s = await V.invoke('create_script', {});\n"
      "await V.invoke('save_script', {id: s.id, title: 'Test', body: " +
      json::quote(body) +
      "});\n"
      "return s.id;");
  return made.ok && made.value.is_string() ? made.value.as_string() : std::string();
}

// Calls a command from the current page; gives its result.
inline PageValue invoke(AppDriver& app, const std::string& cmd, const std::string& args = "{}") {
  return app.eval("return await window.__VELLORA__.invoke(" + json::quote(cmd) + ", " + args +
                  ");");
}

// An overlay test's world: an X server and a PulseAudio server of its own, the
// application started from a tone bundle with kRecorder installed in its
// overlay page, and a script created from the main window.
struct OverlaySession {
  // Starts it all with a script of `body`, leaving the main window current;
  // gives what went wrong, or an empty string.
  std::string start_with_script(const std::string& body) {
    if (!display.ok()) return "no X server of the test's own (Xvfb)";
    if (!pulse.ready()) return "the test's PulseAudio server did not start";
    if (!bundle.ok()) return "no application folder over the tone model";
    app.emplace(AppOptions{.executable = bundle.executable()});
    if (!app->started()) return app->failure();
    if (!app->select_window("overlay")) return "no overlay window";
    if (!app->eval(kRecorder).ok) return "the recorder was not installed";
    if (!app->select_window("main")) return "no main window";
    id = create_script(*app, body);
    if (id.empty()) return "no script was created";
    return "";
  }

  PrivateDisplay display;
  testing::PulseServer pulse;
  ToneBundle bundle;
  std::optional<AppDriver> app;
  std::string id;
};

// Runs a program to its end; gives its exit status, or -1.
inline int run_program(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Real pointer input at screen coordinates (the X server's own pointer): a
// press, then `held` (which may wait for the page to see the press), then a
// movement by (dx, dy) in steps, then the release.
inline bool drag_on_screen(int x, int y, int dx, int dy, const std::function<void()>& held) {
  auto xdotool = [](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return run_program(args) == 0;
  };
  bool ok = xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ok = ok && xdotool({"mousedown", "1"});
  held();
  for (int step = 1; step <= 5; ++step) {
    ok = ok && xdotool({"mousemove", std::to_string(x + dx * step / 5),
                        std::to_string(y + dy * step / 5)});
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ok = xdotool({"mouseup", "1"}) && ok;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return ok;
}

// Makes the current window (the overlay) the focused one: its first press
// would otherwise only activate it and never reach the page. A click on the
// middle of the text does nothing else.
inline bool focus_page(AppDriver& app) {
  if (app.wait_for("document.hasFocus()", std::chrono::seconds(3))) return true;
  const PageValue middle =
      app.eval("return [window.screenX + innerWidth / 2, window.screenY + innerHeight / 2];");
  if (!middle.ok || !middle.value.is_array()) return false;
  const auto& xy = middle.value.as_array();
  run_program({"xdotool", "mousemove",
               std::to_string(static_cast<int>(xy[0].as_number().to_double())),
               std::to_string(static_cast<int>(xy[1].as_number().to_double())), "click", "1"});
  return app.wait_for("document.hasFocus()", std::chrono::seconds(5));
}

inline bool move_pointer_to(int x, int y) {
  return run_program({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}) == 0;
}

// The whole X screen as <artifacts>/<name>.png (the overlay is a window of
// its own, transparent, and WebDriver's page pictures leave it out).
inline bool save_screen(const std::string& name) {
  if (!gdk_init_check(nullptr, nullptr)) return false;
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                 gdk_window_get_height(root));
  if (pixels == nullptr) return false;
  const fs::path file = AppDriver::artifacts_dir() / (name + ".png");
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  const gboolean saved = gdk_pixbuf_save(pixels, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixels);
  return saved;
}

}  // namespace vellora::pages_test
