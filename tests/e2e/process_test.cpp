// The built executable as a user starts it: its own process, a temporary
// home, the real pages. Closing its main window through the window system
// ends it with status 0.
#include <fcntl.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gui_session.h"
#include "x11_windows.h"

extern char** environ;

namespace vellora::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Process {
 public:
  // Starts `program` with this process's environment, less the variables
  // named in `removed`, plus `extra_environment`; standard output and error
  // go to `output` when given.
  Process(const std::string& program, const std::vector<std::string>& extra_environment,
          const std::vector<std::string>& removed = {}, const fs::path& output = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      bool drop = entry.rfind("XDG_DATA_HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0;
      for (const auto& name : removed) drop = drop || entry.rfind(name + "=", 0) == 0;
      if (!drop) environment.push_back(entry);
    }
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    started_ = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (started_ && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return started_; }
  long pid() const { return pid_; }

  // The exit status once the process ended within `limit`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        reaped_ = true;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
  bool reaped_ = false;
};

// How the main window goes away: the window manager asks it to close, or
// another client destroys it without asking. Either way the application ends
// with 0, although its hidden overlay window still exists.
struct MainWindowEnd {
  const char* name;
  void (X11Session::*end)(uint64_t) const;
};

void PrintTo(const MainWindowEnd& end, std::ostream* out) {
  *out << end.name;
}

class AppProcessEnd : public testing::TestWithParam<MainWindowEnd> {};

TEST_P(AppProcessEnd, StartsWithATemporaryHomeAndExitsZeroWhenTheMainWindowGoes) {
  char pattern[] = "/tmp/vellora-process-XXXXXX";
  const fs::path home = mkdtemp(pattern);
  X11Session x11;
  ASSERT_TRUE(x11.connected()) << "needs a display (run under xvfb-run)";

  Process app(VELLORA_EXECUTABLE, {"XDG_DATA_HOME=" + (home / "data").string(),
                                   "XDG_CONFIG_HOME=" + (home / "config").string()});
  ASSERT_TRUE(app.started());

  // The main window shows; the overlay stays hidden.
  std::vector<uint64_t> shown;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    shown = x11.viewable_windows(app.pid(), "Vellora");
    if (!shown.empty()) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(shown.size(), 1u);

  // The windows exist before set-up runs; without a window manager to wait
  // for, the main one can show before the folders are made.
  const fs::path data = home / "data" / "app.vellora.desktop";
  const auto set_up_by = std::chrono::steady_clock::now() + 10s;
  while (!fs::is_directory(data / "scripts") && std::chrono::steady_clock::now() < set_up_by) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(fs::is_directory(data / "scripts"));
  EXPECT_TRUE(fs::is_directory(data / "recordings"));
  EXPECT_TRUE(fs::exists(data / "logs" / "Vellora.log"));

  std::this_thread::sleep_for(1500ms);  // let the page paint for the picture
  if (gdk_init_check(nullptr, nullptr)) {
    EXPECT_TRUE(save_screenshot(fs::path(VELLORA_E2E_ARTIFACTS) /
                                ("app-process-" + std::string(GetParam().name) + ".png")));
  }

  (x11.*GetParam().end)(shown[0]);
  EXPECT_EQ(app.wait_for_exit(20s), 0);
  EXPECT_TRUE(fs::exists(home / "config" / "app.vellora.desktop" / ".window-state.json"));

  std::error_code ignored;
  fs::remove_all(home, ignored);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, AppProcessEnd,
                         testing::Values(MainWindowEnd{"closed", &X11Session::request_close},
                                         MainWindowEnd{"destroyed", &X11Session::destroy_window}),
                         [](const testing::TestParamInfo<MainWindowEnd>& end) {
                           return std::string(end.param.name);
                         });

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AppProcess, WithoutADisplayItLogsTheFailureAndExitsZero) {
  char pattern[] = "/tmp/vellora-process-XXXXXX";
  const fs::path home = mkdtemp(pattern);
  Process app(VELLORA_EXECUTABLE,
              {"XDG_DATA_HOME=" + (home / "data").string(),
               "XDG_CONFIG_HOME=" + (home / "config").string()},
              {"DISPLAY", "WAYLAND_DISPLAY"}, home / "output.txt");
  ASSERT_TRUE(app.started());
  EXPECT_EQ(app.wait_for_exit(30s), 0);
  const std::string output = read_all(home / "output.txt");
  EXPECT_NE(output.find("[vellora_desktop][ERROR] Vellora failed to start: "), std::string::npos)
      << output;
  EXPECT_NE(read_all(home / "data" / "app.vellora.desktop" / "logs" / "Vellora.log")
                .find("Vellora failed to start: "),
            std::string::npos);
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

TEST(AppProcess, UnusableDataFolderStopsTheApplicationAtSetUp) {
  char pattern[] = "/tmp/vellora-process-XXXXXX";
  const fs::path home = mkdtemp(pattern);
  fs::create_directories(home / "data");
  std::ofstream(home / "data" / "app.vellora.desktop") << "a file where the data folder goes";
  Process app(VELLORA_EXECUTABLE,
              {"XDG_DATA_HOME=" + (home / "data").string(),
               "XDG_CONFIG_HOME=" + (home / "config").string()},
              {}, home / "output.txt");
  ASSERT_TRUE(app.started());
  auto status = app.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  const std::string output = read_all(home / "output.txt");
  EXPECT_NE(output.find("Failed to setup app: "), std::string::npos) << output;
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

}  // namespace
}  // namespace vellora::e2e
