// A private PulseAudio server for capture tests: a null sink whose monitor is
// the default source, reached through a socket in a temporary folder. The
// environment of this process points PulseAudio clients (and ALSA's pulse
// plugin, which PortAudio goes through) at it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vellora::testing {

// Starts a program with its standard output discarded; gives its id, or -1.
inline pid_t start_program(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Runs a program to its end; gives its exit status, or -1.
inline int run_program(const std::vector<std::string>& arguments) {
  const pid_t pid = start_program(arguments);
  if (pid <= 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PulseServer {
 public:
  // Sink name of the null sink; its monitor is the default source.
  static constexpr const char* kSink = "vellora_test";

  PulseServer() {
    char pattern[] = "/tmp/vellora-pulse-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    std::filesystem::create_directories(folder_ / "home");
    std::filesystem::create_directories(folder_ / "runtime");
    const std::string socket = (folder_ / "native").string();
    setenv("HOME", (folder_ / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder_ / "runtime").c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    // Under a display, D-Bus would start one session bus per display, and two
    // servers running side by side would then fight over the bus name.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    unsetenv("PULSE_SINK");
    unsetenv("PULSE_SOURCE");
    // The server stays up between the clients of one test, and goes by itself
    // a minute after the last of them should the test be killed before its
    // destructor runs (a timeout).
    pid_ = start_program({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=60",
                          "--use-pid-file=no", "--log-target=stderr", "--log-level=error", "-L",
                          "module-native-protocol-unix auth-anonymous=1 socket=" + socket, "-L",
                          std::string("module-null-sink rate=48000 sink_name=") + kSink});
    if (pid_ <= 0) return;
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (run_program({"pactl", "info"}) == 0) {
        ready_ = run_program({"pactl", "set-default-source", std::string(kSink) + ".monitor"}) == 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  ~PulseServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }

  bool ready() const { return ready_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace vellora::testing
